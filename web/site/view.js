// The image view: the original layer under the result layer, the split divider between them,
// zoom (fit, 1:1, 2:1, wheel and pinch around the pointer) and pan, and the "Original" badge.
// It only places and clips the canvases; what is drawn into them is the renderer's business.

const kSmallestZoom = 1 / 64;
const kLargestZoom = 32;
// Within this many screen pixels of the divider a press takes the divider, not the image.
const kDividerReach = 12;

const g_view = {
    width: 0,              // the image's size in pixels; 0 before the first image
    height: 0,
    zoomMode: 'fit',       // 'fit', or 'scale' for a zoom held at `scale`
    scale: 1,              // screen pixels per image pixel
    split: 0,              // the divider's image column, in % of the width: original left of it
    comparing: false,      // the original shown in place of the result (held or toggled)
    pointers: new Map(),   // pointerId -> { x, y } of the pointers down on the view
    gesture: null,         // the drag under way: divider, pan or pinch
};

const $ = (id) => document.getElementById(id);

function ClampNumber(value, low, high) {
    return Math.min(high, Math.max(low, value));
}

// The largest scale, at most 1, at which the whole image fits the room the view has.
function FitScale() {
    const viewport = $('viewport');
    const roomWidth = viewport.clientWidth;
    const roomHeight = parseFloat(getComputedStyle(viewport).maxHeight) || window.innerHeight;
    if (g_view.width === 0 || roomWidth === 0)
        return 1;
    return Math.min(1, roomWidth / g_view.width, roomHeight / g_view.height);
}

function CurrentScale() {
    return g_view.zoomMode === 'fit' ? FitScale() : g_view.scale;
}

// Whether the zoomed image is larger than the view, so that a drag pans instead of splitting.
function CanPan() {
    const viewport = $('viewport');
    return viewport.scrollWidth > viewport.clientWidth + 1 ||
           viewport.scrollHeight > viewport.clientHeight + 1;
}

function LayOutStage() {
    const scale = CurrentScale();
    const stage = $('stage');
    stage.style.width = `${g_view.width * scale}px`;
    stage.style.height = `${g_view.height * scale}px`;
    stage.classList.toggle('magnified', scale > 1);
    ShowZoomControls(scale);
}

function ShowZoomControls(scale) {
    const zoom = $('zoom');
    const other = zoom.querySelector('option[value="other"]');
    let value = 'other';
    if (g_view.zoomMode === 'fit')
        value = 'fit';
    else if (scale === 1 || scale === 2)
        value = String(scale);
    other.hidden = value !== 'other';
    other.textContent = `${Math.round(scale * 100)} %`;
    zoom.value = value;
    $('actual-size').checked = value === '1';
}

// Sets a new scale and keeps the image point under (x, y) of the viewport where it was.
function ZoomAround(mode, scale, x, y) {
    const viewport = $('viewport');
    const stage = $('stage');
    const before = CurrentScale();
    const imageX = (viewport.scrollLeft + x - stage.offsetLeft) / before;
    const imageY = (viewport.scrollTop + y - stage.offsetTop) / before;
    g_view.zoomMode = mode;
    g_view.scale = ClampNumber(scale, Math.min(kSmallestZoom, FitScale()), kLargestZoom);
    LayOutStage();
    const after = CurrentScale();
    viewport.scrollLeft = imageX * after + stage.offsetLeft - x;
    viewport.scrollTop = imageY * after + stage.offsetTop - y;
    ShowLayers();
}

function ZoomAroundCentre(mode, scale) {
    const viewport = $('viewport');
    ZoomAround(mode, scale, viewport.clientWidth / 2, viewport.clientHeight / 2);
}

function ViewportPoint(event) {
    const box = $('viewport').getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
}

// --- Layers, divider and badge ------------------------------------------------------------

// Whether any column left of the divider is inside the visible part of the view.
function SplitShowsOriginal() {
    if (g_view.split <= 0 || g_view.width === 0)
        return false;
    const viewport = $('viewport');
    const stage = $('stage');
    const dividerX = stage.offsetLeft + (g_view.split / 100) * stage.offsetWidth;
    return dividerX > viewport.scrollLeft;
}

function ShowLayers() {
    const comparing = g_view.comparing;
    const splitting = !comparing && g_view.split > 0;
    $('original').hidden = !(comparing || splitting);
    $('result-layer').hidden = comparing;
    $('result-layer').style.clipPath = splitting ? `inset(0 0 0 ${g_view.split}%)` : '';
    const divider = $('divider');
    divider.hidden = comparing || g_view.width === 0;
    divider.style.left = `${g_view.split}%`;
    // The badge sits on the image's visible top left corner.
    const badge = $('original-badge');
    badge.hidden = !(comparing || (splitting && SplitShowsOriginal()));
    const viewport = $('viewport');
    const stage = $('stage');
    badge.style.left = `${viewport.offsetLeft + Math.max(0, stage.offsetLeft - viewport.scrollLeft) + 8}px`;
    badge.style.top = `${viewport.offsetTop + Math.max(0, stage.offsetTop - viewport.scrollTop) + 8}px`;
}

function SetSplit(split) {
    g_view.split = ClampNumber(split, 0, 100);
    $('split').value = String(Math.round(g_view.split));
    $('split-value').textContent = String(Math.round(g_view.split));
    ShowLayers();
}

function SplitAt(clientX) {
    const box = $('stage').getBoundingClientRect();
    if (box.width > 0)
        SetSplit(((clientX - box.left) / box.width) * 100);
}

function NearDivider(clientX) {
    const box = $('stage').getBoundingClientRect();
    return Math.abs(box.left + (g_view.split / 100) * box.width - clientX) <= kDividerReach;
}

export function SetComparing(comparing) {
    g_view.comparing = comparing;
    ShowLayers();
}

// --- Gestures -------------------------------------------------------------------------------

function PinchDistance() {
    const [a, b] = [...g_view.pointers.values()];
    return Math.hypot(a.x - b.x, a.y - b.y);
}

function PinchCentre() {
    const [a, b] = [...g_view.pointers.values()];
    return { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
}

function StartGesture(event) {
    if (g_view.width === 0 || event.button > 0)
        return;
    const viewport = $('viewport');
    try {
        viewport.setPointerCapture(event.pointerId);
    } catch {
        // A pointer the browser no longer tracks cannot be captured; its moves still arrive.
    }
    g_view.pointers.set(event.pointerId, ViewportPoint(event));
    event.preventDefault();
    if (g_view.pointers.size === 2) {
        // The first finger's touch was the start of a pinch, not a move of the divider.
        if (g_view.gesture?.kind === 'divider')
            SetSplit(g_view.gesture.splitBefore);
        const centre = PinchCentre();
        const stage = $('stage');
        const scale = CurrentScale();
        g_view.gesture = { kind: 'pinch', distance: PinchDistance(), scale,
                           imageX: (viewport.scrollLeft + centre.x - stage.offsetLeft) / scale,
                           imageY: (viewport.scrollTop + centre.y - stage.offsetTop) / scale };
        return;
    }
    if (g_view.pointers.size > 2)
        return;
    if (!g_view.comparing && (NearDivider(event.clientX) || !CanPan())) {
        g_view.gesture = { kind: 'divider', splitBefore: g_view.split };
        SplitAt(event.clientX);
    } else {
        g_view.gesture = { kind: 'pan', x: event.clientX, y: event.clientY,
                           left: viewport.scrollLeft, top: viewport.scrollTop };
        viewport.classList.add('panning');
    }
}

function MoveGesture(event) {
    if (!g_view.pointers.has(event.pointerId))
        return;
    g_view.pointers.set(event.pointerId, ViewportPoint(event));
    const gesture = g_view.gesture;
    if (!gesture)
        return;
    const viewport = $('viewport');
    if (gesture.kind === 'divider') {
        SplitAt(event.clientX);
    } else if (gesture.kind === 'pan') {
        viewport.scrollLeft = gesture.left - (event.clientX - gesture.x);
        viewport.scrollTop = gesture.top - (event.clientY - gesture.y);
    } else if (gesture.kind === 'pinch' && g_view.pointers.size === 2) {
        // The image point first between the fingers stays between them as they move.
        const centre = PinchCentre();
        const stage = $('stage');
        ZoomAround('scale', gesture.scale * (PinchDistance() / gesture.distance), centre.x, centre.y);
        const scale = CurrentScale();
        viewport.scrollLeft = gesture.imageX * scale + stage.offsetLeft - centre.x;
        viewport.scrollTop = gesture.imageY * scale + stage.offsetTop - centre.y;
        ShowLayers();
    }
}

function EndGesture(event) {
    g_view.pointers.delete(event.pointerId);
    if (g_view.pointers.size === 0 || g_view.gesture?.kind === 'pinch') {
        g_view.gesture = null;
        $('viewport').classList.remove('panning');
    }
}

// A wheel notch (about 100 pixels of scrolling) zooms by about a fifth; a trackpad pinch comes
// as small wheel steps with the control key and zooms as smoothly.
function ZoomWithWheel(event) {
    if (g_view.width === 0)
        return;
    event.preventDefault();
    const pixels = event.deltaMode === WheelEvent.DOM_DELTA_LINE ? event.deltaY * 33 : event.deltaY;
    const factor = Math.exp(-ClampNumber(pixels, -300, 300) * (event.ctrlKey ? 0.01 : 0.002));
    const point = ViewportPoint(event);
    ZoomAround('scale', CurrentScale() * factor, point.x, point.y);
}

// --- Controls -------------------------------------------------------------------------------

function ConnectCompare() {
    const button = $('compare');
    const held = () => SetComparing(true);
    const released = () => SetComparing($('show-original').checked);
    button.addEventListener('pointerdown', held);
    button.addEventListener('pointerup', released);
    button.addEventListener('pointerleave', released);
    button.addEventListener('pointercancel', released);
    button.addEventListener('keydown', (event) => {
        if ((event.key === ' ' || event.key === 'Enter') && !event.repeat) {
            event.preventDefault();
            held();
        }
    });
    button.addEventListener('keyup', (event) => {
        if (event.key === ' ' || event.key === 'Enter')
            released();
    });
    button.addEventListener('blur', released);
    $('show-original').addEventListener('change', released);
}

function ChooseZoom(value) {
    if (value === 'fit')
        ZoomAroundCentre('fit', 1);
    else if (value === '1' || value === '2')
        ZoomAroundCentre('scale', Number(value));
}

export function ConnectView() {
    ConnectCompare();
    $('split').addEventListener('input', () => SetSplit($('split').valueAsNumber));
    $('zoom').addEventListener('change', () => ChooseZoom($('zoom').value));
    $('actual-size').addEventListener('change', () =>
        ChooseZoom($('actual-size').checked ? '1' : 'fit'));
    const viewport = $('viewport');
    viewport.addEventListener('pointerdown', StartGesture);
    viewport.addEventListener('pointermove', MoveGesture);
    viewport.addEventListener('pointerup', EndGesture);
    viewport.addEventListener('pointercancel', EndGesture);
    viewport.addEventListener('wheel', ZoomWithWheel, { passive: false });
    viewport.addEventListener('scroll', ShowLayers);
    // The room for a fitted image follows the view's width and the window's height.
    const refit = () => {
        if (g_view.zoomMode === 'fit')
            LayOutStage();
        ShowLayers();
    };
    new ResizeObserver(refit).observe(viewport);
    window.addEventListener('resize', refit);
    ShowLayers();
}

// A new image: same zoom mode, view back at its top left corner; the checkerboard shows
// through only where the image has alpha.
export function ShowImageFrame(width, height, hasAlpha) {
    g_view.width = width;
    g_view.height = height;
    $('stage').classList.toggle('has-alpha', hasAlpha);
    LayOutStage();
    $('viewport').scrollLeft = 0;
    $('viewport').scrollTop = 0;
    ShowLayers();
}

// Whether any pixel of RGBA bytes is less than opaque.
export function HasAlpha(pixels) {
    const bytes = new Uint8Array(pixels);
    for (let i = 3; i < bytes.length; i += 4)
        if (bytes[i] !== 255)
            return true;
    return false;
}
