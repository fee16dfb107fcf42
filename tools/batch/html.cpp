// A page to look at a batch in a browser. The data goes into the page as
// JSON, with every "<" escaped so that no text of a collection can end the
// script; the script puts text on the page only as text, never as markup.
// A content security policy forbids every load from outside the file.
#include "tools/batch/html.h"

#include <cinttypes>
#include <cstdio>

#include "tools/batch/result.h"
#include "tools/common/levelfile.h"
#include "tools/common/picture.h"

namespace soko {

namespace {

// Builds one self-contained page: format_html gathers the runs into a JSON object, sets it between
// constant pieces of HTML and returns the text without writing a file. In the browser the script
// parses that object and makes from it the counts, the plot, the sortable tables and the replay.
// Boards stand apart from the runs, once per number, and a task finds its board by the key it
// carries. Field names, element ids and class names are shared between the C++ code, the body, the
// style and the script, so they must change together.
std::string json_string(const std::string &s) {
    std::string out = "\"";
    for (char ch : s) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, fall below 32 and be
        // taken for a control character.
        const unsigned char u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (u < 32 || ch == '<' || ch == '>' || ch == '&' || u == 127) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// For text set straight into the HTML, the title and the heading. JSON escapes would show there as
// written, while inside a script element these entities would not be decoded, so this function and
// json_string cannot stand in for each other.
std::string html_text(const std::string &s) {
    std::string out;
    for (char ch : s) {
        if (ch == '<') out += "&lt;";
        else if (ch == '>') out += "&gt;";
        else if (ch == '&') out += "&amp;";
        else if (ch == '"') out += "&quot;";
        else out += ch;
    }
    return out;
}

// Three decimals, so 0.0004 becomes 0.000; the plot's logarithmic scale starts at 0.001 and lifts
// smaller times to it. The value must be finite, since JSON has no form for infinity or NaN and
// the script could not parse the data.
std::string json_number(double v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// Tasks carry this string and the boards object uses it as its key, so both must be made here. A
// negative number becomes -, which the script sorts as -1, below board 0.
std::string board_key(long number) { return number >= 0 ? std::to_string(number) : "-"; }

// The board comes first and has no comma before it, so the later parts, some of them left out, can
// begin with one. The script takes a missing field as undefined, shows - for it and leaves it out
// of the sums. The result word must be one of solved, unsolvable, timeout and error, as the script
// counts by these four.
std::string json_task(const BatchTask &t) {
    std::string out = "{\"board\":" + json_string(board_key(t.number)) + ",\"title\":" + json_string(t.title) +
                      ",\"result\":" + json_string(result_name(t.result));
    // The solution is written even when empty, so a board that was solved from the start is still
    // offered for replay, with 0 moves. The replay tells pushes from walks by upper case alone: dR
    // is 2 moves and 1 push there, whatever counts are written here.
    if (t.result == RUN_SOLVED)
        out += ",\"pushes\":" + std::to_string(t.pushes) + ",\"moves\":" + std::to_string(t.moves) +
               ",\"solution\":" + json_string(t.solution);
    // A task that ended in RUN_ERROR gets no node count even if it has one, so its cell shows -
    // and the sum skips it.
    if (t.have_nodes && t.result != RUN_ERROR) {
        char buf[32];
        // All digits are written, but the browser holds numbers as doubles, which are exact for
        // whole numbers up to 2^53.
        snprintf(buf, sizeof buf, "%" PRIu64, t.nodes);
        out += ",\"nodes\":" + std::string(buf);
    }
    // Seconds go out for all results because the counts sum them over all boards; the plot takes
    // only those of solved boards. Boards solved in 0.5 and 2 seconds give a curve that steps from
    // 0 to 1 at 0.5 and from 1 to 2 at 2.
    out += ",\"seconds\":" + json_number(t.seconds) + ",\"note\":" + json_string(t.note) +
           ",\"position\":" + std::to_string(t.position) + "}";
    return out;
}

// Stops inside the head, which format_html continues and closes. The charset stands before the
// title, whose text may hold UTF-8. Style and script are parts of the page itself, so the policy
// has to allow them as unsafe-inline; an image or font file added later would be blocked until the
// policy names its source.
const char PAGE_HEAD[] = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
)PAGE";

// Table rows take the result word as a class and cells their column key; board squares use the c-
// classes listed in the script's CLASSES. The 28 pixels of a square stand in the script too, where
// the grid columns are laid out, so both must change together. The first shadow listed lies on
// top: on a target it covers 9 pixels from each side in the floor colour, leaving a red square of
// 28 - 18 = 10 pixels.
const char PAGE_STYLE[] = R"PAGE(<style>
body { font: 15px/1.4 sans-serif; margin: 1.5em; color: #222; background: #fafafa; }
h1 { font-size: 1.4em; margin: 0 0 .5em; }
h2 { font-size: 1.15em; margin: 1.2em 0 .4em; }
section { margin-bottom: 1.5em; }
.counts div { margin: .2em 0; }
table { border-collapse: collapse; background: #fff; }
th, td { padding: .15em .6em; border-bottom: 1px solid #ddd; text-align: right; white-space: nowrap; }
td.text, th.text { text-align: left; white-space: normal; }
th { cursor: pointer; user-select: none; background: #eee; }
th.up::after { content: " \25b2"; } th.down::after { content: " \25bc"; }
tr.solved td.result { color: #176117; } tr.error td.result { color: #a01010; }
tr.timeout td.result { color: #8a5a00; } tr.unsolvable td.result { color: #444; }
tr.replayable { cursor: pointer; } tr.replayable:hover { background: #eef4ff; }
svg { background: #fff; border: 1px solid #ccc; }
.axis { stroke: #444; stroke-width: 1; } .grid { stroke: #e4e4e4; stroke-width: 1; }
.label { font-size: 12px; fill: #333; }
.controls button { font-size: 15px; min-width: 3em; margin: 0 .15em .3em 0; }
#board { display: inline-grid; gap: 0; margin: .5em 0; border: 1px solid #ccc; background: #fff; }
#board div { width: 28px; height: 28px; box-sizing: border-box; }
.c-wall { background: #6b4f3a; } .c-floor { background: #f3ecd8; }
.c-target { background: #f3ecd8; box-shadow: inset 0 0 0 9px #f3ecd8, inset 0 0 0 14px #d33; }
.c-box { background: #d9a441; border: 3px solid #8c6216; }
.c-boxt { background: #5cb85c; border: 3px solid #2d6b2d; }
.c-man, .c-mant { background: radial-gradient(circle, #2a5db0 45%, #f3ecd8 48%); }
.c-mant { background: radial-gradient(circle, #2a5db0 45%, #d33 48%, #d33 60%, #f3ecd8 63%); }
.c-out { background: transparent; }
#board-text { font: 13px/1.1 monospace; color: #555; }
.counter { font-variant-numeric: tabular-nums; }
.keys { color: #666; font-size: .9em; }
</style>
)PAGE";

// The replay edits a grid of symbols, and a target survives because setMan and setBox look at the
// old symbol before they write. So forward lifts the man, moves the box and only then sets the man
// down: on a row "@$." the letter R gives " @*". With the man set down first, removing the box
// would erase him. back undoes one letter from the man's square. Neither looks for walls or boxes
// in the way, so a solution must be legal on its board. Both return false at their end of the
// solution, which stops the loops of toStart, toEnd and forwardPush.
const char PAGE_SCRIPT[] = R"PAGE(<script>
"use strict";
var data = JSON.parse(document.getElementById("data").textContent);
function el(tag, attrs, text) {
  var e = document.createElement(tag);
  for (var k in attrs || {}) e.setAttribute(k, attrs[k]);
  if (text !== undefined) e.textContent = text;
  return e;
}
function fixed(v, d) { return v === undefined || v === null ? "-" : Number(v).toFixed(d); }
var RESULTS = ["solved", "unsolvable", "timeout", "error"];

// Counts of each run.
(function () {
  var box = document.getElementById("counts");
  data.runs.forEach(function (run) {
    var n = {solved: 0, unsolvable: 0, timeout: 0, error: 0}, pushes = 0, moves = 0, nodes = 0, seconds = 0;
    run.boards.forEach(function (b) {
      n[b.result]++;
      if (b.result === "solved") { pushes += b.pushes; moves += b.moves; }
      if (b.nodes !== undefined) nodes += b.nodes;
      seconds += b.seconds;
    });
    var text = (data.runs.length > 1 ? run.name + ": " : "") + run.boards.length + " boards: " +
      RESULTS.map(function (r) { return n[r] + " " + r; }).join(", ") +
      "; " + pushes + " pushes, " + moves + " moves, " + nodes + " nodes, " + seconds.toFixed(2) + " seconds" +
      (run.wall !== null ? " (wall time " + run.wall.toFixed(2) + " seconds)" : "");
    box.appendChild(el("div", {"class": "count"}, text));
  });
})();

// The plot: boards solved within t seconds, a curve per run.
(function plot() {
  var svg = document.getElementById("plot"), NS = "http://www.w3.org/2000/svg";
  var W = 640, H = 320, L = 55, R = 150, T = 15, B = 45;
  function add(tag, attrs, text) {
    var e = document.createElementNS(NS, tag);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = text;
    svg.appendChild(e);
    return e;
  }
  var curves = data.runs.map(function (run) {
    return run.boards.filter(function (b) { return b.result === "solved"; })
      .map(function (b) { return b.seconds; }).sort(function (a, b) { return a - b; });
  });
  var most = 1, longest = 0.01;
  curves.forEach(function (c) { most = Math.max(most, c.length); if (c.length) longest = Math.max(longest, c[c.length - 1]); });
  var logx = document.getElementById("logx").checked;
  var least = 0.001;
  function x(t) {
    if (!logx) return L + (W - L - R) * t / longest;
    var a = Math.log10(least), b = Math.log10(Math.max(longest, least * 10));
    return L + (W - L - R) * (Math.log10(Math.max(t, least)) - a) / (b - a);
  }
  function y(k) { return H - B - (H - T - B) * k / most; }
  while (svg.firstChild) svg.removeChild(svg.firstChild);
  svg.setAttribute("viewBox", "0 0 " + W + " " + H);
  svg.setAttribute("width", W); svg.setAttribute("height", H);
  var ticks = logx ? [] : [0, 0.25, 0.5, 0.75, 1].map(function (f) { return f * longest; });
  if (logx) for (var p = -3; Math.pow(10, p) <= Math.max(longest, 0.01) * 10; p++) ticks.push(Math.pow(10, p));
  ticks.forEach(function (t) {
    add("line", {"class": "grid", x1: x(t), x2: x(t), y1: T, y2: H - B});
    add("text", {"class": "label", x: x(t), y: H - B + 16, "text-anchor": "middle"}, String(+t.toPrecision(3)));
  });
  [0, 0.5, 1].forEach(function (f) {
    var k = Math.round(f * most);
    add("line", {"class": "grid", x1: L, x2: W - R, y1: y(k), y2: y(k)});
    add("text", {"class": "label", x: L - 6, y: y(k) + 4, "text-anchor": "end"}, String(k));
  });
  add("line", {"class": "axis", x1: L, x2: W - R, y1: H - B, y2: H - B});
  add("line", {"class": "axis", x1: L, x2: L, y1: T, y2: H - B});
  add("text", {"class": "label", x: (L + W - R) / 2, y: H - 8, "text-anchor": "middle"}, "seconds per board");
  add("text", {"class": "label", x: 14, y: (T + H - B) / 2, "text-anchor": "middle",
               transform: "rotate(-90 14 " + (T + H - B) / 2 + ")"}, "boards solved");
  var colours = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#e377c2", "#17becf"];
  curves.forEach(function (c, i) {
    var pts = [[x(logx ? least : 0), y(0)]];
    c.forEach(function (t, k) { pts.push([x(t), y(k)]); pts.push([x(t), y(k + 1)]); });
    pts.push([x(longest), y(c.length)]);
    var colour = colours[i % colours.length];
    add("polyline", {points: pts.map(function (p) { return p.join(","); }).join(" "), fill: "none",
                     stroke: colour, "stroke-width": 2, "class": "curve"});
    add("line", {x1: W - R + 10, x2: W - R + 30, y1: T + 10 + 18 * i, y2: T + 10 + 18 * i, stroke: colour, "stroke-width": 2});
    add("text", {"class": "label", x: W - R + 35, y: T + 14 + 18 * i}, data.runs[i].name + " (" + c.length + ")");
  });
  document.getElementById("logx").onchange = plot;
})();

// The tables, sortable by each column.
var COLUMNS = [["board", "Board", 0], ["title", "Title", 1], ["result", "Result", 1], ["pushes", "Pushes", 0],
               ["moves", "Moves", 0], ["nodes", "Nodes", 0], ["seconds", "Seconds", 0], ["note", "Note", 1]];
function boardNumber(b) { return b.board === "-" ? -1 : Number(b.board); }
data.runs.forEach(function (run, r) {
  var box = document.getElementById("tables");
  if (data.runs.length > 1) box.appendChild(el("h2", {}, run.name));
  var table = el("table", {id: "table-" + (r + 1)}), head = el("tr"), body = el("tbody");
  var hasTitles = run.boards.some(function (b) { return b.title !== ""; });
  var columns = COLUMNS.filter(function (c) { return c[0] !== "title" || hasTitles; });
  var sortBy = "board", up = true;
  function cell(b, key) {
    if (key === "seconds") return fixed(b.seconds, 2);
    var v = b[key];
    return v === undefined ? "-" : String(v);
  }
  function value(b, key) {
    if (key === "board") return boardNumber(b);
    var v = b[key];
    if (key === "title" || key === "result" || key === "note") return v || "";
    return v === undefined ? -1 : v;
  }
  function fill() {
    var rows = run.boards.slice().sort(function (a, b) {
      var va = value(a, sortBy), vb = value(b, sortBy);
      var c = typeof va === "string" ? va.localeCompare(vb) : va - vb;
      if (c === 0) c = boardNumber(a) - boardNumber(b);
      return up ? c : -c;
    });
    while (body.firstChild) body.removeChild(body.firstChild);
    rows.forEach(function (b) {
      var tr = el("tr", {"class": b.result + (b.solution !== undefined && data.boards[b.board] ? " replayable" : "")});
      columns.forEach(function (c) { tr.appendChild(el("td", {"class": c[2] ? "text " + c[0] : c[0]}, cell(b, c[0]))); });
      if (b.solution !== undefined && data.boards[b.board])
        tr.onclick = function () { showReplay(r, b.board); document.getElementById("replay").scrollIntoView(); };
      body.appendChild(tr);
    });
    Array.prototype.forEach.call(head.children, function (th) {
      th.className = (th.dataset.text ? "text " : "") + (th.dataset.key === sortBy ? (up ? "up" : "down") : "");
    });
  }
  columns.forEach(function (c) {
    var th = el("th", {"data-key": c[0]}, c[1]);
    if (c[2]) th.dataset.text = "1";
    th.onclick = function () { if (sortBy === c[0]) up = !up; else { sortBy = c[0]; up = true; } fill(); };
    head.appendChild(th);
  });
  var thead = el("thead"); thead.appendChild(head);
  table.appendChild(thead); table.appendChild(body);
  box.appendChild(table);
  fill();
});

// The replay of a solution: forward and back by move or by push.
var replay = null;
var STEP = {l: [0, -1], r: [0, 1], u: [-1, 0], d: [1, 0]};
function showReplay(runIndex, board) {
  var run = data.runs[runIndex], task = null;
  run.boards.forEach(function (b) { if (b.board === board && b.solution !== undefined) task = b; });
  var rows = data.boards[board];
  if (!task || !rows) return;
  var grid = rows.map(function (row) { return row.split(""); }), man = null;
  grid.forEach(function (row, i) { row.forEach(function (ch, j) { if (ch === "@" || ch === "+") man = [i, j]; }); });
  var letters = task.solution.replace(/[^lurdLURD]/g, "");
  replay = {grid: grid, man: man, letters: letters, at: 0, pushes: 0, task: task, run: runIndex,
            total: letters.replace(/[lurd]/g, "").length};
  document.getElementById("replay-select").value = runIndex + ":" + board;
  document.getElementById("replay-title").textContent =
    "Board " + board + (task.title ? " \u2013 " + task.title : "") + (data.runs.length > 1 ? " (" + run.name + ")" : "");
  draw();
}
function get(i, j) { var row = replay.grid[i]; return row && j < row.length ? row[j] : " "; }
function put(i, j, ch) { var row = replay.grid[i]; while (row.length <= j) row.push(" "); row[j] = ch; }
function hasBox(ch) { return ch === "$" || ch === "*"; }
function onTarget(ch) { return ch === "." || ch === "*" || ch === "+"; }
function setMan(i, j, present) {
  var t = onTarget(get(i, j));
  put(i, j, present ? (t ? "+" : "@") : (t ? "." : " "));
}
function setBox(i, j, present) {
  var t = onTarget(get(i, j));
  put(i, j, present ? (t ? "*" : "$") : (t ? "." : " "));
}
function forward() {
  if (replay.at >= replay.letters.length) return false;
  var c = replay.letters[replay.at], d = STEP[c.toLowerCase()], m = replay.man;
  var next = [m[0] + d[0], m[1] + d[1]];
  setMan(m[0], m[1], false);
  if (c !== c.toLowerCase()) {
    setBox(next[0], next[1], false);
    setBox(next[0] + d[0], next[1] + d[1], true);
    replay.pushes++;
  }
  setMan(next[0], next[1], true);
  replay.man = next;
  replay.at++;
  return true;
}
function back() {
  if (replay.at === 0) return false;
  var c = replay.letters[replay.at - 1], d = STEP[c.toLowerCase()], m = replay.man;
  var prev = [m[0] - d[0], m[1] - d[1]];
  setMan(m[0], m[1], false);
  if (c !== c.toLowerCase()) {
    setBox(m[0] + d[0], m[1] + d[1], false);
    setBox(m[0], m[1], true);
    replay.pushes--;
  }
  setMan(prev[0], prev[1], true);
  replay.man = prev;
  replay.at--;
  return true;
}
function isPush(k) { var c = replay.letters[k]; return c !== c.toLowerCase(); }
// By push: forward to just after the next push; back to just after the one
// before (or the start).
function forwardPush() { while (forward() && !isPush(replay.at - 1)) {} }
function backPush() { if (back()) while (replay.at > 0 && !isPush(replay.at - 1)) back(); }
function toStart() { while (back()) {} }
function toEnd() { while (forward()) {} }
var CLASSES = {"#": "c-wall", " ": "c-floor", ".": "c-target", "$": "c-box", "*": "c-boxt", "@": "c-man", "+": "c-mant"};
function draw() {
  var box = document.getElementById("board"), width = 0;
  replay.grid.forEach(function (row) { width = Math.max(width, row.length); });
  box.style.gridTemplateColumns = "repeat(" + width + ", 28px)";
  while (box.firstChild) box.removeChild(box.firstChild);
  replay.grid.forEach(function (row) {
    var first = row.indexOf("#");
    for (var j = 0; j < width; j++) {
      var ch = j < row.length ? row[j] : " ";
      box.appendChild(el("div", {"class": j < first || j >= row.length ? "c-out" : CLASSES[ch]}));
    }
  });
  document.getElementById("board-text").textContent =
    replay.grid.map(function (row) { return row.join("").replace(/ +$/, ""); }).join("\n");
  document.getElementById("moves").textContent = replay.at;
  document.getElementById("moves-total").textContent = replay.letters.length;
  document.getElementById("pushes").textContent = replay.pushes;
  document.getElementById("pushes-total").textContent = replay.total;
}
function act(f) { if (replay) { f(); draw(); } }
(function () {
  var select = document.getElementById("replay-select"), first = null;
  data.runs.forEach(function (run, r) {
    run.boards.forEach(function (b) {
      if (b.solution === undefined || !data.boards[b.board]) return;
      var o = el("option", {value: r + ":" + b.board},
                 "Board " + b.board + (b.title ? " \u2013 " + b.title : "") + (data.runs.length > 1 ? " (" + run.name + ")" : "") +
                 ": " + b.pushes + " pushes, " + b.moves + " moves");
      select.appendChild(o);
      if (first === null) first = [r, b.board];
    });
  });
  if (first === null) { document.getElementById("replay").hidden = true; return; }
  select.onchange = function () { var v = select.value.split(":"); showReplay(Number(v[0]), v[1]); };
  var buttons = {"to-start": toStart, "back-push": backPush, "back-move": back, "forward-move": forward,
                 "forward-push": forwardPush, "to-end": toEnd};
  for (var id in buttons) (function (f) { document.getElementById(id).onclick = function () { act(f); }; })(buttons[id]);
  document.addEventListener("keydown", function (e) {
    if (e.target.tagName === "SELECT" || e.altKey || e.ctrlKey || e.metaKey) return;
    var f = {ArrowRight: e.shiftKey ? forwardPush : forward, ArrowLeft: e.shiftKey ? backPush : back,
             ArrowUp: backPush, ArrowDown: forwardPush, PageUp: backPush, PageDown: forwardPush,
             Home: toStart, End: toEnd}[e.key];
    if (f) { e.preventDefault(); act(f); }
  });
  // "#run=R&board=N&pushes=P" (or "&moves=M") opens a replay at that step;
  var want = {};
  location.hash.replace(/^#/, "").split("&").forEach(function (kv) { var p = kv.split("="); want[p[0]] = decodeURIComponent(p[1] || ""); });
  var r = want.run ? Number(want.run) - 1 : first[0], b = want.board || first[1];
  showReplay(r, b);
  if (!replay) showReplay(first[0], first[1]);
  // "&sort=KEY" (or "-KEY", the other way) clicks the head of that column of
  // the first table until it is sorted so.
  if (want.sort) {
    var down = want.sort[0] === "-", key = want.sort.replace(/^-/, "");
    var th = document.querySelector("#table-1 th[data-key='" + key + "']");
    for (var c = 0; th && c < 2 && !th.classList.contains(down ? "down" : "up"); c++) th.click();
  }
  if (want.pushes) for (var k = 0; k < Number(want.pushes); k++) forwardPush();
  if (want.moves) for (var m = 0; m < Number(want.moves); m++) forward();
  draw();
})();
document.body.setAttribute("data-ready", "1");
</script>
)PAGE";

// Mostly empty frames that the script fills. The ids of the six buttons are the keys of the
// script's buttons table, so a button taken out here must go there too, or setting its handler
// fails. The replay section is hidden when there is no solved board with a picture.
const char PAGE_BODY[] = R"PAGE(<section>
<div id="counts" class="counts"></div>
</section>
<section>
<h2>Boards solved against seconds</h2>
<svg id="plot" role="img" aria-label="boards solved against seconds"></svg>
<div><label><input type="checkbox" id="logx"> seconds on a logarithmic scale</label></div>
</section>
<section id="replay">
<h2>Replay</h2>
<div><select id="replay-select"></select></div>
<h3 id="replay-title"></h3>
<div class="controls">
<button id="to-start" title="start (Home)">|&lt;</button><button id="back-push" title="back a push (Shift+Left, Up)">&lt;&lt;</button><button id="back-move" title="back a move (Left)">&lt;</button><button id="forward-move" title="forward a move (Right)">&gt;</button><button id="forward-push" title="forward a push (Shift+Right, Down)">&gt;&gt;</button><button id="to-end" title="end (End)">&gt;|</button>
</div>
<div class="counter">Move <span id="moves">0</span> of <span id="moves-total">0</span>, push <span id="pushes">0</span> of <span id="pushes-total">0</span></div>
<div class="keys">Keys: Left and Right a move, Shift with them (or Up and Down) a push, Home and End the start and the end.</div>
<div id="board"></div>
<pre id="board-text"></pre>
</section>
<section>
<h2>Boards</h2>
<div id="tables"></div>
</section>
)PAGE";

}  // namespace

// level_path is only shown, so it need not be a path: compare_runs passes "the reports" when it
// has no level file. With level_text null the boards object stays empty; counts, plot and tables
// still work, but no row can be replayed. The order of the runs sets the curve colours, the table
// ids and the run number in the address hash, which counts from 1.
std::string format_html(const std::string &level_path, const std::vector<HtmlRun> &runs,
                        const std::string *level_text) {
    std::string json = "{\"collection\":" + json_string(level_path) + ",\"runs\":[";
    for (size_t r = 0; r < runs.size(); r++) {
        const HtmlRun &run = runs[r];
        // The std::string is needed because two character pointers cannot be added. A negative
        // wall time is written as null, for which the script leaves the wall time out; 0 is shown.
        json += std::string(r ? "," : "") + "{\"name\":" + json_string(run.name) + ",\"mode\":" +
                json_string(run.provenance.mode) + ",\"options\":" + json_string(run.provenance.options) +
                ",\"wall\":" + (run.wall >= 0 ? json_number(run.wall) : "null") + ",\"boards\":[";
        for (size_t k = 0; k < run.tasks.size(); k++) json += (k ? "," : "") + json_task(run.tasks[k]);
        json += "]}";
    }
    // The boards of the solved tasks, as the solver reads them.
    json += "],\"boards\":{";
    // The numbers of the boards written so far, across all runs. If run 1 solved boards 1 and 2
    // and run 2 solved 2 and 3, it ends as 1, 2, 3, and board 2 stands in the JSON once.
    std::vector<long> done;
    if (level_text != nullptr)
        for (const HtmlRun &run : runs)
            for (const BatchTask &t : run.tasks) {
                if (t.result != RUN_SOLVED) continue;
                bool seen = false;
                for (long n : done) seen = seen || n == t.number;
                if (seen) continue;
                // One board serves all calls and is loaded anew for each number, so format_html
                // must not run in two threads at once.
                static ToolBoard b;
                std::string error;
                // A board that cannot be loaded is left out without a message: its rows stay in
                // the tables but cannot be replayed. Its number is not noted, so a later run that
                // solved it tries again.
                if (load_level_board(*level_text, t.number, &b, &error) != 0) continue;
                // The list also decides the comma, so a number must be added exactly when its
                // board has been written.
                json += std::string(done.empty() ? "" : ",") + json_string(board_key(t.number)) + ":[";
                // The script finds the man by looking for @ or + in these rows, and its replay
                // cannot move without one.
                const std::string picture = board_picture(b);
                size_t start = 0;
                // One JSON string per row. For "###\n#@#\n", 8 characters, the rows are 0 to 2 and
                // 4 to 6, and start then reaches 8 and ends the loop. The last row must end in a
                // line end as well: without it find gives npos, and npos + 1 sets start back to 0.
                for (bool first = true; start < picture.size(); first = false) {
                    const size_t end = picture.find('\n', start);
                    json += (first ? "" : ",") + json_string(picture.substr(start, end - start));
                    start = end + 1;
                }
                json += "]";
                done.push_back(t.number);
            }
    json += "}}";
    std::string title = "sokobatch: " + level_path;
    std::string page = PAGE_HEAD;
    page += "<title>" + html_text(title) + "</title>\n";
    page += PAGE_STYLE;
    page += "</head>\n<body>\n<h1>" + html_text(title) + "</h1>\n";
    // The body comes before both script elements, because the page script looks up its elements
    // while the page is still being read and would not find those that come after it.
    page += PAGE_BODY;
    // With this type the browser does not run the element but keeps it as text, which the script
    // fetches by its id. It must stand before PAGE_SCRIPT, which parses it in its first statement.
    page += "<script id=\"data\" type=\"application/json\">" + json + "</script>\n";
    page += PAGE_SCRIPT;
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace soko
