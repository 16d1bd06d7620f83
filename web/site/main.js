// The page: the settings controls, opening and saving files, and the talk with the filter worker
// (the image view is view.js's). Every change asks the worker for the full-size result; while one
// render runs, the newest change waits in its place and the latest settings always win.
// document.body.dataset.state tells tests and users where it is.

import { ShowResult } from './result-canvas.js';
import { ConnectOpening } from './open.js';
import { EncodeSavedImage, kSaveFormats } from './save.js';
import { ConnectView, HasAlpha, ShowImageFrame } from './view.js';

// The controls, named as the plug-in's table names the values; radius is a number field.
const kSliderNames = ['blur', 'tone', 'degree'];

const g_worker = new Worker('filter-worker.js');
const g_page = {
    fields: null,          // each value's name, range, default and index, from the plug-in's table
    defaults: null,        // the whole record's defaults, in the file's order
    settings: null,        // the current settings in the file's order
    image: null,           // { id, name, width, height } of the image shown
    rendering: null,       // the render request under way
    waiting: null,         // the newest settings, waiting for the render under way
    shown: null,           // settings and image id of the result on screen
    decoded: null,         // the image's decoded RGBA pixels until its first result is drawn
    result: null,          // the whole result as on the canvas, as ImageData
    requests: new Map(),   // id -> handler of a request's answer
    nextId: 1,
    errorShown: false,
    filesBeingRead: 0,     // files opened or loaded whose answer has not come yet
};

const $ = (id) => document.getElementById(id);

function Ask(request, transfer = []) {
    const id = g_page.nextId++;
    return new Promise((resolve) => {
        g_page.requests.set(id, resolve);
        g_worker.postMessage({ ...request, id }, transfer);
    });
}

g_worker.onmessage = (event) => {
    const answer = event.data;
    const resolve = g_page.requests.get(answer.id);
    g_page.requests.delete(answer.id);
    if (resolve)
        resolve(answer);
};

g_worker.onerror = () => ShowMessage('The filter could not start in this browser.');

function SameSettings(a, b) {
    return a !== null && b !== null && a.every((value, i) => value === b[i]);
}

function UpdateState() {
    let state = 'ready';
    if (g_page.rendering || g_page.waiting || !g_page.image || g_page.filesBeingRead > 0)
        state = 'busy';
    else if (g_page.errorShown)
        state = 'error';
    else if (!g_page.shown || g_page.shown.imageId !== g_page.image.id ||
             !SameSettings(g_page.shown.settings, g_page.settings))
        state = 'busy';
    document.body.dataset.state = state;
}

function ShowMessage(text) {
    $('message').textContent = text;
    g_page.errorShown = text !== '';
    UpdateState();
}

function ShowRemark(text) {
    $('remark').textContent = text;
}

// --- Settings and controls ------------------------------------------------------------------

function FieldOf(name) {
    return g_page.fields.find((field) => field.name === name);
}

function ValueOf(settings, name) {
    return settings[FieldOf(name).index];
}

function Clamp(value, field) {
    return Math.min(field.maximum, Math.max(field.minimum, value));
}

// The units that are words read "1 pass", "2 passes".
const kUnitWords = { radius: ['pixel', 'pixels'], blur: ['pass', 'passes'] };

function ShowUnit(name, value) {
    const words = kUnitWords[name];
    if (words)
        document.querySelector(`.field:has(#${name}) .unit`).textContent =
            words[value === 1 ? 0 : 1];
}

// A value outside the dialog's range (only a loaded file can hold one) is shown as stored and
// used as stored; the slider's thumb can only stand at its end.
// While the radius is being typed its text stays as typed, as in the dialog.
function ShowSettings({ keepRadiusText = false } = {}) {
    const settings = g_page.settings;
    const radius = ValueOf(settings, 'radius');
    if (!keepRadiusText && $('radius').valueAsNumber !== radius)
        $('radius').value = String(radius);
    ShowUnit('radius', radius);
    for (const name of kSliderNames) {
        const value = ValueOf(settings, name);
        const field = FieldOf(name);
        $(name).value = String(Clamp(value, field));
        const outside = value !== Clamp(value, field);
        $(`${name}-value`).textContent = outside ? `${value}*` : String(value);
        $(name).setAttribute('aria-valuetext', String(value));
        ShowUnit(name, value);
    }
    $('degree-dial').style.setProperty('--degree', `${ValueOf(settings, 'degree')}deg`);
}

function DescribeOutside(settings) {
    const notes = [];
    for (const field of g_page.fields) {
        const value = settings[field.index];
        const name = field.name;
        if (value !== Clamp(value, field))
            notes.push(`${name} ${value} (range ${field.minimum} … ${field.maximum})`);
    }
    return notes.length === 0 ? '' : `Outside the ranges, used as stored: ${notes.join(', ')}.`;
}

function ChangeSettings(settings, showing = {}) {
    // A message is about the step before; a new change starts afresh.
    if (g_page.errorShown)
        ShowMessage('');
    g_page.settings = settings;
    ShowSettings(showing);
    RequestRender();
}

function ChangeField(name, value) {
    const settings = g_page.settings.slice();
    settings[FieldOf(name).index] = value;
    ShowRemark(DescribeOutside(settings));
    ChangeSettings(settings, { keepRadiusText: name === 'radius' });
}

// As in the dialog: a typed radius is kept within the range in the settings, and a text that is
// not a number keeps the radius it had. Leaving the field shows the radius in use.
function ReadRadiusControl() {
    const typed = $('radius').valueAsNumber;
    if (Number.isNaN(typed))
        return;
    ChangeField('radius', Clamp(Math.trunc(typed), FieldOf('radius')));
}

function ConnectControls() {
    $('radius').addEventListener('input', ReadRadiusControl);
    $('radius').addEventListener('change', () => ShowSettings());
    for (const name of kSliderNames)
        $(name).addEventListener('input', () => ChangeField(name, $(name).valueAsNumber));
    $('defaults').addEventListener('click', () => {
        ShowRemark('');
        ChangeSettings(g_page.defaults.slice());
    });
    $('image-file').addEventListener('change', () => {
        const file = $('image-file').files[0];
        if (file)
            ReadingFile(OpenImageFile(file));
        $('image-file').value = '';
    });
    $('settings-file').addEventListener('change', () => {
        const file = $('settings-file').files[0];
        if (file)
            ReadingFile(LoadSettingsFile(file));
        $('settings-file').value = '';
    });
    $('save-settings').addEventListener('click', SaveSettingsFile);
    $('save-image').addEventListener('click', SaveResultImage);
    $('save-format').addEventListener('change', () => {
        $('quality-field').hidden = !kSaveFormats[$('save-format').value].lossy;
    });
    $('quality').addEventListener('input', () => {
        $('quality-value').textContent = $('quality').value;
    });
    ConnectView();
    ConnectOpening((file) => ReadingFile(OpenImageFile(file)));
}

// --- Rendering --------------------------------------------------------------------------------

function RequestRender() {
    if (!g_page.image) {
        UpdateState();
        return;
    }
    if (g_page.rendering) {
        g_page.waiting = g_page.settings.slice();
        UpdateState();
        return;
    }
    StartRender(g_page.settings.slice());
}

async function StartRender(settings) {
    const image = g_page.image;
    g_page.rendering = settings;
    UpdateState();
    const answer = await Ask({ kind: 'render', settings, imageId: image.id, width: image.width,
                               height: image.height });
    g_page.rendering = null;
    // The newest settings go to the worker before this answer is drawn, so that while a slider
    // is dragged the worker filters the next frame as the page draws this one.
    const waiting = g_page.waiting;
    g_page.waiting = null;
    if (waiting)
        StartRender(waiting);
    if (answer.kind === 'rendered' && g_page.image && answer.imageId === g_page.image.id) {
        DrawChanges(answer);
        g_page.shown = { imageId: image.id, settings };
        window.dispatchEvent(new CustomEvent('orbelune-rendered',
            { detail: { filterMilliseconds: answer.filterMilliseconds, settings } }));
    } else if (answer.kind === 'failed') {
        ShowMessage(answer.message);
    }
    if (!waiting && !g_page.rendering && g_page.shown &&
        !SameSettings(g_page.shown.settings, g_page.settings))
        StartRender(g_page.settings.slice());
    UpdateState();
}

function DrawPixels(canvas, image, buffer) {
    canvas.width = image.width;
    canvas.height = image.height;
    const pixels = new ImageData(new Uint8ClampedArray(buffer), image.width, image.height);
    canvas.getContext('2d').putImageData(pixels, 0, 0);
}

// The worker hands over only the rectangles its run changed, against the result before it, and
// their RGBA rows one rectangle after another; the first run of an image changes the decoded
// pixels. Every run's answer is applied, in order, to the page's copy of the whole result, and
// the result layer shows it.
function DrawChanges(answer) {
    const { width, height } = g_page.image;
    const first = g_page.decoded !== null;
    if (first) {
        g_page.result = new ImageData(new Uint8ClampedArray(g_page.decoded), width, height);
        g_page.decoded = null;
    }
    const result = g_page.result.data;
    const pixels = new Uint8ClampedArray(answer.pixels);
    const rectangles = new Int32Array(answer.rectangles);
    let from = 0;
    for (let i = 0; i < rectangles.length; i += 4) {
        const [x, y, w, h] = rectangles.subarray(i, i + 4);
        for (let row = y; row < y + h; ++row, from += 4 * w)
            result.set(pixels.subarray(from, from + 4 * w), 4 * (row * width + x));
    }
    ShowResult(g_page.result, rectangles, pixels, first);
    g_worker.postMessage({ kind: 'spare', buffers: [answer.pixels] }, [answer.pixels]);
}

// --- Files ------------------------------------------------------------------------------------

// Counts a file being read from the moment the user chose it, so that the state says "busy" at
// once and until its answer has been shown.
function ReadingFile(work) {
    g_page.filesBeingRead += 1;
    UpdateState();
    work.finally(() => {
        g_page.filesBeingRead -= 1;
        UpdateState();
    });
}

// The file's bytes, or null after a message.
async function ReadChosenFile(file) {
    try {
        return await file.arrayBuffer();
    } catch (error) {
        ShowMessage(`${file.name}: cannot be read`);
        return null;
    }
}

async function OpenImageFile(file) {
    const bytes = await ReadChosenFile(file);
    if (bytes)
        await OpenImageBytes(file.name, bytes);
}

function DescribeFileSize(size) {
    if (size < 1000)
        return `${size} bytes`;
    if (size < 1000 * 1000)
        return `${(size / 1000).toFixed(0)} kB`;
    return `${(size / 1000 / 1000).toFixed(1)} MB`;
}

async function OpenImageBytes(name, bytes) {
    const size = bytes.byteLength;
    const answer = await Ask({ kind: 'open', name, bytes }, [bytes]);
    if (answer.kind !== 'opened') {
        ShowMessage(answer.message);
        return;
    }
    ShowMessage('');
    const image = { id: answer.id, name, width: answer.width, height: answer.height };
    g_page.image = image;
    g_page.shown = null;
    g_page.decoded = answer.pixels;
    DrawPixels($('original'), image, answer.pixels);
    ShowImageFrame(image.width, image.height, HasAlpha(answer.pixels));
    $('image-name').textContent =
        `${name}, ${image.width} × ${image.height} pixels, ${DescribeFileSize(size)}`;
    RequestRender();
}

function Download(bytes, name, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
}

async function SaveSettingsFile() {
    const answer = await Ask({ kind: 'save-settings', settings: g_page.settings.slice() });
    if (answer.kind !== 'settings-saved') {
        ShowMessage(answer.message);
        return;
    }
    Download(answer.bytes, 'tuvanel.dat', 'application/octet-stream');
}

async function LoadSettingsFile(file) {
    const bytes = await ReadChosenFile(file);
    if (!bytes)
        return;
    const size = bytes.byteLength;
    const answer = await Ask({ kind: 'load-settings', name: file.name, bytes,
                               settings: g_page.settings.slice() }, [bytes]);
    if (answer.kind !== 'settings-loaded') {
        ShowMessage(answer.message);
        return;
    }
    ShowMessage('');
    const note = size === 20 ? '' : ` (${size} bytes, not 20: only the leading fields it holds changed)`;
    const outside = DescribeOutside(answer.settings);
    ShowRemark(`Loaded ${file.name}${note}.${outside ? ' ' + outside : ''}`);
    ChangeSettings(answer.settings);
}

async function SaveResultImage() {
    if (!g_page.shown)
        return;
    const saved = await EncodeSavedImage($('save-format').value, $('quality').valueAsNumber, Ask);
    const image = g_page.image;
    if (saved.message) {
        ShowMessage(saved.message);
        return;
    }
    const base = image.name.replace(/\.[^.]*$/, '');
    Download(saved.bytes, `${base || 'image'}-orbelune.${saved.extension}`, saved.type);
}

// --- Start ------------------------------------------------------------------------------------

async function StartPage() {
    const answer = await Ask({ kind: 'start' });
    if (answer.kind !== 'started') {
        ShowMessage(answer.message);
        return;
    }
    g_page.fields = answer.fields;
    g_page.defaults = answer.defaults;
    g_page.settings = answer.defaults.slice();
    for (const field of g_page.fields) {
        $(field.name).min = String(field.minimum);
        $(field.name).max = String(field.maximum);
    }
    ShowSettings();
    ConnectControls();
    try {
        const response = await fetch('coffee.png');
        if (!response.ok)
            throw new Error(response.statusText);
        await OpenImageBytes('coffee.png', await response.arrayBuffer());
    } catch (error) {
        ShowMessage('The sample image could not be loaded; open one of your own.');
    }
}

// After one visit the page opens with no network: the service worker keeps the site's files.
if ('serviceWorker' in navigator)
    navigator.serviceWorker.register('sw.js').catch(() => {});

StartPage();
