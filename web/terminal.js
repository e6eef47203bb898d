// The web terminal: xterm.js in the page, a WebSocket to the board.
// Binary messages carry the terminal's bytes both ways (the board sends UTF-8
// to the terminal type named below); a text message "resize C R" tells the
// board the window's new size.
(function () {
  "use strict";
  const TERMINAL_TYPE = "xterm-256color-utf8";
  const status = document.getElementById("status");
  const box = document.getElementById("terminal");

  function show(text, lost) {
    status.textContent = text;
    status.className = lost ? "lost" : "";
  }

  if (typeof Terminal === "undefined" || typeof FitAddon === "undefined") {
    show("The terminal could not be loaded (xterm.js is missing from this installation).", true);
    return;
  }

  // 80x25 fills the window at first: the font is sized for it, then the
  // terminal follows the window as it changes.
  function fontSizeFor80x25() {
    const byWidth = box.clientWidth / 80 / 0.6;
    const byHeight = box.clientHeight / 25 / 1.2;
    return Math.max(10, Math.min(24, Math.floor(Math.min(byWidth, byHeight))));
  }

  const term = new Terminal({
    cols: 80,
    rows: 25,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
    fontSize: fontSizeFor80x25(),
    cursorBlink: true,
    scrollback: 1000,
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(box);
  window.tarqTerminal = term;  // read by tests through the browser's debugging protocol

  try {
    fit.fit();
  } catch (e) {
    // a window too small to measure keeps 80x25
  }

  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  const url = scheme + "//" + location.host + "/ws?term=" + encodeURIComponent(TERMINAL_TYPE) +
      "&cols=" + term.cols + "&rows=" + term.rows;
  const socket = new WebSocket(url);
  socket.binaryType = "arraybuffer";
  const encoder = new TextEncoder();
  let opened = false;
  let ended = false;

  socket.onopen = function () {
    opened = true;
    show("Connected. Close this tab or log off to hang up.", false);
    term.focus();
  };
  socket.onmessage = function (event) {
    if (typeof event.data !== "string") term.write(new Uint8Array(event.data));
  };
  socket.onclose = function (event) {
    if (ended) return;
    ended = true;
    let text;
    if (!opened) {
      text = "Could not reach the board. Reload the page to try again.";
    } else if (event.code === 1000) {
      text = "The session has ended. Reload the page to call again.";
    } else {
      text = "The connection to the board was lost. Reload the page to call again.";
    }
    show(text, true);
    term.write("\r\n\x1b[0;1;37;41m " + text + " \x1b[0m\r\n");
    window.tarqEnded = text;
  };

  term.onData(function (data) {
    if (socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(data));
  });
  term.onBinary(function (data) {
    if (socket.readyState !== WebSocket.OPEN) return;
    const bytes = new Uint8Array(data.length);
    for (let i = 0; i < data.length; ++i) bytes[i] = data.charCodeAt(i) & 0xff;
    socket.send(bytes);
  });
  term.onResize(function (size) {
    if (socket.readyState === WebSocket.OPEN) socket.send("resize " + size.cols + " " + size.rows);
  });
  window.addEventListener("resize", function () {
    try {
      fit.fit();
    } catch (e) {
      // keep the size we have
    }
  });
})();
