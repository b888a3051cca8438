'use strict';
// The upload page: lists a folder through the JSON API, uploads files and
// folders one request per file with a progress bar each, and creates, moves,
// renames and deletes items. Names are always inserted as text.
(function () {
  const state = { path: '/' };
  const $ = (id) => document.getElementById(id);

  function join(folder, name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
  }
  function query(params) {
    return Object.keys(params).map((k) => k + '=' + encodeURIComponent(params[k])).join('&');
  }
  function showMessage(text) { $('message').textContent = text || ''; }
  function formatSize(bytes) {
    if (bytes < 1024) return bytes + ' bytes';
    if (bytes < 1024 * 1024) return (bytes / 1024).toFixed(2) + ' KB';
    if (bytes < 1024 * 1024 * 1024) return (bytes / 1048576).toFixed(2) + ' MB';
    return (bytes / 1073741824).toFixed(2) + ' GB';
  }
  function el(tag, attrs, text) {
    const node = document.createElement(tag);
    for (const key in attrs || {}) node.setAttribute(key, attrs[key]);
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // Icons are drawn here rather than taken from a font, so they show on any
  // system whatever fonts it has.
  const ICONS = {
    folder: 'M2 6a2 2 0 0 1 2-2h5.2l2 2H20a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2z',
    file: 'M6 2h8.5L20 7.5V20a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V4a2 2 0 0 1 2-2zM14 2.5V8h5.5',
  };
  function icon(name) {
    const ns = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(ns, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('class', 'icon icon-' + name);
    svg.setAttribute('aria-hidden', 'true');
    const shape = document.createElementNS(ns, 'path');
    shape.setAttribute('d', ICONS[name]);
    svg.appendChild(shape);
    return svg;
  }

  async function api(method, endpoint, params) {
    const response = await fetch('/api/' + endpoint + '?' + query(params), {
      method, headers: { 'X-Requested-With': 'XMLHttpRequest' },
    });
    const body = await response.json().catch(() => ({}));
    if (!response.ok) throw new Error(body.error || response.statusText);
    return body;
  }

  function renderCrumbs() {
    const nav = $('crumbs');
    nav.textContent = '';
    const parts = state.path.split('/').filter(Boolean);
    const rootLink = el('a', { href: '#/', 'data-path': '/' }, 'Home');
    nav.appendChild(rootLink);
    let current = '';
    for (const part of parts) {
      current += '/' + part;
      nav.appendChild(document.createTextNode(' / '));
      nav.appendChild(el('a', { href: '#' + current, 'data-path': current }, part));
    }
  }

  async function refresh() {
    renderCrumbs();
    let listing;
    try {
      listing = await api('GET', 'list', { path: state.path });
    } catch (e) {
      showMessage('Cannot list this folder: ' + e.message);
      return;
    }
    const body = $('entries');
    body.textContent = '';
    for (const item of listing.items) {
      const path = join(state.path, item.name);
      const row = el('tr', { 'data-name': item.name, 'data-path': path, 'data-folder': item.folder ? '1' : '0' });
      const nameCell = el('td', { class: 'name' });
      nameCell.appendChild(icon(item.folder ? 'folder' : 'file'));
      if (item.folder) {
        nameCell.appendChild(el('a', { href: '#' + path, class: 'folder-name', 'data-action': 'open' }, item.name));
      } else {
        nameCell.appendChild(el('a', { href: '/api/download?' + query({ path }), download: item.name }, item.name));
      }
      row.appendChild(nameCell);
      row.appendChild(el('td', { class: 'size' }, item.folder ? '' : formatSize(item.size)));
      row.appendChild(el('td', { class: 'date' }, new Date(item.modified).toLocaleString()));
      const actions = el('td', { class: 'actions' });
      actions.appendChild(el('button', { type: 'button', 'data-action': 'move' }, 'Move/Rename'));
      actions.appendChild(el('button', { type: 'button', 'data-action': 'delete' }, 'Delete'));
      row.appendChild(actions);
      body.appendChild(row);
    }
  }

  // One handler for every row: the event is delegated to the table body.
  $('entries').addEventListener('click', async (event) => {
    const button = event.target.closest('button[data-action]');
    if (!button) return;
    const row = button.closest('tr');
    const path = row.dataset.path;
    const name = row.dataset.name;
    try {
      if (button.dataset.action === 'delete') {
        if (!window.confirm('Delete "' + name + '"?')) return;
        await api('POST', 'delete', { path });
      } else if (button.dataset.action === 'move') {
        const target = window.prompt('New name or path for "' + name + '":', path);
        if (!target || target === path) return;
        const to = target.startsWith('/') ? target : join(state.path, target);
        await api('POST', 'move', { from: path, to });
      }
      showMessage('');
    } catch (e) {
      showMessage(e.message);
    }
    refresh();
  });

  function navigateFromHash() {
    let path = decodeURIComponent(location.hash.replace(/^#/, '')) || '/';
    if (!path.startsWith('/')) path = '/' + path;
    state.path = path;
    refresh();
  }
  window.addEventListener('hashchange', navigateFromHash);

  $('new-folder').addEventListener('click', async () => {
    const name = window.prompt('Name of the new folder:', 'New Folder');
    if (!name) return;
    try {
      await api('POST', 'mkdir', { path: join(state.path, name) });
      showMessage('');
    } catch (e) {
      showMessage(e.message);
    }
    refresh();
  });
  $('refresh').addEventListener('click', refresh);

  // Uploads run a few at a time; each file has its own progress row.
  const queue = [];
  let running = 0;
  const parallel = 3;

  function addUpload(file, relativePath) {
    const target = join(state.path, relativePath);
    const row = el('div', { class: 'upload', 'data-name': relativePath });
    const progress = el('progress', { max: '100', value: '0' });
    const percent = el('span', { class: 'percent' }, '0 %');
    row.appendChild(el('span', { class: 'upload-name' }, relativePath));
    row.appendChild(progress);
    row.appendChild(percent);
    $('uploads').appendChild(row);
    queue.push({ file, target, row, progress, percent });
    pump();
  }

  function pump() {
    while (running < parallel && queue.length) {
      const job = queue.shift();
      running++;
      send(job).finally(() => {
        running--;
        pump();
        if (!running && !queue.length) refresh();
      });
    }
  }

  function send(job) {
    return new Promise((resolve) => {
      const xhr = new XMLHttpRequest();
      xhr.open('PUT', '/api/upload?' + query({ path: job.target }));
      xhr.setRequestHeader('X-Requested-With', 'XMLHttpRequest');
      xhr.upload.addEventListener('progress', (e) => {
        if (!e.lengthComputable) return;
        const value = Math.floor((e.loaded / e.total) * 100);
        job.progress.value = Math.min(value, 99);
        job.percent.textContent = Math.min(value, 99) + ' %';
      });
      xhr.addEventListener('load', () => {
        if (xhr.status >= 200 && xhr.status < 300) {
          job.progress.value = 100;
          job.percent.textContent = '100 %';
          job.row.classList.add('done');
        } else {
          let reason = xhr.statusText;
          try { reason = JSON.parse(xhr.responseText).error || reason; } catch (e) { /* keep the status text */ }
          job.row.classList.add('failed');
          job.percent.textContent = 'failed';
          showMessage('Upload of ' + job.target + ' failed: ' + reason);
        }
        resolve();
      });
      xhr.addEventListener('error', () => {
        job.row.classList.add('failed');
        job.percent.textContent = 'failed';
        showMessage('Upload of ' + job.target + ' failed.');
        resolve();
      });
      xhr.send(job.file);
    });
  }

  function uploadFileList(files) {
    for (const file of files) addUpload(file, file.webkitRelativePath || file.name);
  }
  $('file-input').addEventListener('change', (e) => { uploadFileList(e.target.files); e.target.value = ''; });
  $('folder-input').addEventListener('change', (e) => { uploadFileList(e.target.files); e.target.value = ''; });

  // Drag and drop, folders included (walked through the entries API).
  const zone = $('drop-zone');
  zone.addEventListener('dragover', (e) => { e.preventDefault(); zone.classList.add('over'); });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', (e) => {
    e.preventDefault();
    zone.classList.remove('over');
    const items = e.dataTransfer.items;
    if (items && items.length && items[0].webkitGetAsEntry) {
      for (const item of items) {
        const entry = item.webkitGetAsEntry();
        if (entry) walk(entry, '');
      }
    } else {
      uploadFileList(e.dataTransfer.files);
    }
  });
  function walk(entry, prefix) {
    if (entry.isFile) {
      entry.file((file) => addUpload(file, prefix + file.name));
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      const readBatch = () => reader.readEntries((entries) => {
        if (!entries.length) return;
        for (const child of entries) walk(child, prefix + entry.name + '/');
        readBatch();
      });
      readBatch();
    }
  }

  navigateFromHash();
})();
