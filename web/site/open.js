// The ways an image reaches the page besides "Open image…": dropped anywhere on the page (with
// a drop target shown while a file is dragged over it) or pasted (Ctrl+V, ⌘V, or a paste from
// the browser's menu) as a file or a bitmap on the clipboard.

const $ = (id) => document.getElementById(id);

function CarriesFiles(event) {
    return [...(event.dataTransfer?.types ?? [])].includes('Files');
}

// The first image among a clipboard's or a drop's items, as a File, or null.
function FirstImageFile(transfer) {
    for (const file of transfer?.files ?? [])
        if (file.type.startsWith('image/') || file.type === '')
            return file;
    for (const item of transfer?.items ?? []) {
        if (item.kind === 'file' && item.type.startsWith('image/')) {
            const file = item.getAsFile();
            if (file)
                return file;
        }
    }
    return null;
}

// A pasted bitmap has no name of its own; it is named after its type.
function NamePasted(file) {
    if (file.name && file.name !== 'image.png')
        return file;
    const extension = (file.type.split('/')[1] ?? 'png').replace('jpeg', 'jpg');
    return new File([file], `pasted.${extension}`, { type: file.type });
}

function ConnectDrop(openFile) {
    const target = $('drop-target');
    let depth = 0;
    const show = (shown) => {
        target.hidden = !shown;
        document.body.classList.toggle('dragging', shown);
    };
    document.addEventListener('dragenter', (event) => {
        if (!CarriesFiles(event))
            return;
        event.preventDefault();
        depth += 1;
        show(true);
    });
    document.addEventListener('dragleave', (event) => {
        if (!CarriesFiles(event))
            return;
        depth = Math.max(0, depth - 1);
        if (depth === 0)
            show(false);
    });
    document.addEventListener('dragover', (event) => {
        event.preventDefault();
        if (event.dataTransfer)
            event.dataTransfer.dropEffect = 'copy';
    });
    document.addEventListener('drop', (event) => {
        event.preventDefault();
        event.stopPropagation();
        depth = 0;
        show(false);
        const file = event.dataTransfer?.files[0];
        if (file)
            openFile(file);
    });
}

// Text pasted into a field stays there; only an image on the clipboard is taken.
function ConnectPaste(openFile) {
    document.addEventListener('paste', (event) => {
        const file = FirstImageFile(event.clipboardData);
        if (!file)
            return;
        event.preventDefault();
        openFile(NamePasted(file));
    });
}

export function ConnectOpening(openFile) {
    ConnectDrop(openFile);
    ConnectPaste(openFile);
}
