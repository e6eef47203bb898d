// A second, independent Zmodem for the transfer tests: the npm package
// zmodem.js, driven over standard input and output.
//
//   node zmodem_js_peer.js receive DIR      take every file offered into DIR
//   node zmodem_js_peer.js send FILE...     offer the files, then close
//
// NODE_PATH must reach the installed package. Exit 0 when the session ended
// normally; the names of received or sent files are printed on stderr.
"use strict";
const fs = require("fs");
const path = require("path");
const Zmodem = require("zmodem.js");

const [mode, ...args] = process.argv.slice(2);
let done = false;

function finish(code) {
  if (done) return;
  done = true;
  process.stdout.write("", () => process.exit(code));
}

function send_chunks(xfer, data) {
  for (let at = 0; at < data.length; at += 8192) xfer.send(data.subarray(at, at + 8192));
  return xfer.end();
}

async function offer_files(session) {
  for (const file of args) {
    const data = fs.readFileSync(file);
    const xfer = await session.send_offer({
      name: path.basename(file),
      size: data.length,
      mtime: new Date(),
      files_remaining: 1,
      bytes_remaining: data.length,
    });
    if (!xfer) {
      process.stderr.write("SKIPPED " + path.basename(file) + "\n");
      continue;
    }
    await send_chunks(xfer, data);
    process.stderr.write("SENT " + path.basename(file) + "\n");
  }
  await session.close();
}

const sentry = new Zmodem.Sentry({
  to_terminal() {},
  sender(octets) { process.stdout.write(Buffer.from(octets)); },
  on_retract() {},
  on_detect(detection) {
    const session = detection.confirm();
    session.on("session_end", () => finish(0));
    if (session.type === "send") {
      if (mode !== "send") return finish(3);
      offer_files(session).catch((e) => { process.stderr.write(String(e) + "\n"); finish(1); });
      return;
    }
    if (mode !== "receive") return finish(3);
    session.on("offer", (xfer) => {
      const name = path.basename(xfer.get_details().name);
      xfer.accept().then((payloads) => {
        fs.writeFileSync(path.join(args[0], name), Buffer.concat(payloads.map((p) => Buffer.from(p))));
        process.stderr.write("RECEIVED " + name + "\n");
      });
    });
    session.start();
  },
});

process.stdin.on("data", (chunk) => {
  try {
    sentry.consume(Array.from(chunk));
  } catch (e) {
    process.stderr.write(String(e) + "\n");
    finish(1);
  }
});
process.stdin.on("end", () => finish(done ? 0 : 1));
