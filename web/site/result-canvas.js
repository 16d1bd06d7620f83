// The result layer's canvas. The page keeps the whole result; where WebGL2 can hold it, the
// canvas shows a texture of it that takes only the rectangles a run changed and is drawn texel for
// texel, since a 2D canvas on screen is copied whole by the browser at each change. Elsewhere (no
// WebGL2, an image larger than a texture, a lost context) the whole result is put into a 2D canvas.

let g_layer = null; // { canvas, gl, program, texture, width, height } or { canvas } for 2D
let g_shown = null; // the whole result last shown, drawn again on a fresh canvas if the context is lost

const kVertexShader = `#version 300 es
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}`;

// Each fragment takes its texel unchanged; the texture's row 0 is the image's top row, the
// drawing buffer's row 0 its bottom one.
const kFragmentShader = `#version 300 es
precision highp float;
uniform highp sampler2D u_result;
uniform int u_height;
out vec4 colour;
void main() {
    ivec2 at = ivec2(gl_FragCoord.xy);
    colour = texelFetch(u_result, ivec2(at.x, u_height - 1 - at.y), 0);
}`;

function CompileProgram(gl) {
    const program = gl.createProgram();
    for (const [type, source] of [[gl.VERTEX_SHADER, kVertexShader],
                                  [gl.FRAGMENT_SHADER, kFragmentShader]]) {
        const shader = gl.createShader(type);
        gl.shaderSource(shader, source);
        gl.compileShader(shader);
        gl.attachShader(program, shader);
    }
    gl.linkProgram(program);
    return gl.getProgramParameter(program, gl.LINK_STATUS) ? program : null;
}

// A fresh canvas in place of one whose context is of the other kind or lost.
function ReplaceCanvas(canvas) {
    const fresh = canvas.cloneNode(false);
    canvas.replaceWith(fresh);
    return fresh;
}

// The texture layer for a width x height result on `canvas`, or null where WebGL2 cannot show it
// exactly at that size.
function CreateTextureLayer(canvas, width, height) {
    canvas.width = width;
    canvas.height = height;
    // The drawing buffer is kept, so that the canvas can still be read (drawn elsewhere, saved
    // as a picture) after the frame that showed it.
    const gl = canvas.getContext('webgl2', { premultipliedAlpha: false, antialias: false,
                                             depth: false, stencil: false,
                                             preserveDrawingBuffer: true });
    if (!gl || gl.isContextLost())
        return null;
    const limit = gl.getParameter(gl.MAX_TEXTURE_SIZE);
    const program = CompileProgram(gl);
    if (!program || width > limit || height > limit || gl.drawingBufferWidth !== width ||
        gl.drawingBufferHeight !== height)
        return null;
    canvas.addEventListener('webglcontextlost', () => {
        if (g_shown)
            setTimeout(() => ShowResult(g_shown, new Int32Array(0), null, true));
    }, { once: true });
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.useProgram(program);
    gl.uniform1i(gl.getUniformLocation(program, 'u_result'), 0);
    gl.uniform1i(gl.getUniformLocation(program, 'u_height'), height);
    gl.viewport(0, 0, width, height);
    return gl.getError() === gl.NO_ERROR ? { canvas, gl, program, texture, width, height } : null;
}

// The layer for a width x height result, and whether it must take the whole result. A canvas
// keeps its first context, so a new size or a lost context takes a fresh canvas.
function Layer(width, height) {
    const canvas = document.getElementById('result');
    if (g_layer && g_layer.canvas === canvas) {
        if (!g_layer.gl)
            return { layer: g_layer, whole: true };
        if (!g_layer.gl.isContextLost() && g_layer.width === width && g_layer.height === height)
            return { layer: g_layer, whole: false };
    }
    const fresh = g_layer ? ReplaceCanvas(canvas) : canvas;
    g_layer = CreateTextureLayer(fresh, width, height) ?? { canvas: ReplaceCanvas(fresh) };
    return { layer: g_layer, whole: true };
}

// Shows `result` (ImageData of the whole result) after the rectangles (x, y, width, height
// each, in an Int32Array) changed, their RGBA rows in `pixels` one rectangle after another;
// `first` for an image's first result, which the layer takes whole.
export function ShowResult(result, rectangles, pixels, first) {
    const { width, height } = result;
    const { layer, whole: wholeLayer } = Layer(width, height);
    const whole = wholeLayer || first;
    g_shown = result;
    const canvas = layer.canvas;
    if (!layer.gl) {
        if (canvas.width !== width || canvas.height !== height) {
            canvas.width = width;
            canvas.height = height;
        }
        canvas.getContext('2d').putImageData(result, 0, 0);
        return;
    }
    const gl = layer.gl;
    gl.bindTexture(gl.TEXTURE_2D, layer.texture);
    if (whole) {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE,
                         result.data);
        gl.disable(gl.SCISSOR_TEST);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        return;
    }
    // The drawing buffer keeps the rest, so only the changed rectangles are drawn again.
    gl.enable(gl.SCISSOR_TEST);
    let offset = 0;
    for (let i = 0; i < rectangles.length; i += 4) {
        const [x, y, w, h] = rectangles.subarray(i, i + 4);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, x, y, w, h, gl.RGBA, gl.UNSIGNED_BYTE,
                         new Uint8Array(pixels.buffer, pixels.byteOffset + offset, 4 * w * h));
        offset += 4 * w * h;
        gl.scissor(x, height - y - h, w, h);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
    }
}
