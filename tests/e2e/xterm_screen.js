// A headless xterm.js terminal driven over stdin and stdout, one JSON object a line.
// Out first: {"ready": true}. In: {"out": BASE64} bytes the program wrote to the terminal; {"dump": ID} a request for the
// screen once everything before it is shown. Out: {"answer": BASE64} what the terminal sends
// back as input (its answers to questions); {"dump": ID, "alternate": BOOL, "cells": ROWS},
// each cell [glyph, foreground, background], a colour null for the default, a palette index,
// or "#rrggbb".
// Usage: node xterm_screen.js MODULE COLUMNS ROWS
"use strict";
const readline = require("readline");
const { Terminal } = require(process.argv[2]);
const [columns, rows] = process.argv.slice(3).map(Number);
const terminal = new Terminal({ cols: columns, rows, allowProposedApi: true });

function send(message) {
  process.stdout.write(JSON.stringify(message) + "\n");
}

function colour(cell, layer) {
  if (layer === "fg" ? cell.isFgDefault() : cell.isBgDefault()) return null;
  const value = layer === "fg" ? cell.getFgColor() : cell.getBgColor();
  if (layer === "fg" ? cell.isFgPalette() : cell.isBgPalette()) return value;
  return "#" + value.toString(16).padStart(6, "0");
}

function screen() {
  const buffer = terminal.buffer.active;
  const shown = [];
  for (let y = 0; y < rows; ++y) {
    const line = buffer.getLine(buffer.viewportY + y);
    const cells = [];
    for (let x = 0; x < columns; ++x) {
      const cell = line.getCell(x);
      cells.push([cell.getChars() || " ", colour(cell, "fg"), colour(cell, "bg")]);
    }
    shown.push(cells);
  }
  return { alternate: buffer.type === "alternate", cells: shown };
}

send({ ready: true });
terminal.onData((data) => send({ answer: Buffer.from(data, "utf8").toString("base64") }));
readline.createInterface({ input: process.stdin }).on("line", (line) => {
  const message = JSON.parse(line);
  if (message.out !== undefined) terminal.write(Buffer.from(message.out, "base64"));
  if (message.dump !== undefined) {
    terminal.write("", () => send({ dump: message.dump, ...screen() }));
  }
});
