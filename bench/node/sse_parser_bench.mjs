// The peer's way of cutting a chat answer into events: a widely used server-sent-events parser
// under Node, fed the same bytes as the C++ cutter in pieces of the same sizes.
//
//   node sse_parser_bench.mjs STREAM_FILE PIECE...
//
// Prints one JSON object: for each piece size, the median time of one pass over the stream in
// seconds (CPU time of this process, like the C++ side) and the number of events seen.
import { readFileSync } from "node:fs";
import { createParser } from "eventsource-parser";

const [file, ...pieceArgs] = process.argv.slice(2);
// The text is decoded once, outside the timing, so only the parsing is measured.
const text = new TextDecoder().decode(readFileSync(file));

function cpuSeconds() {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1e6;
}

function pass(pieces) {
  let events = 0;
  const parser = createParser({ onEvent: () => { events += 1; } });
  for (const piece of pieces) parser.feed(piece);
  return events;
}

const result = {};
for (const piece of pieceArgs.map(Number)) {
  const pieces = [];
  for (let at = 0; at < text.length; at += piece) pieces.push(text.slice(at, at + piece));
  // Warm the just-in-time compiler, then time enough passes per repetition for a stable clock.
  let events = 0;
  for (let i = 0; i < 3; i += 1) events = pass(pieces);
  const times = [];
  for (let rep = 0; rep < 5; rep += 1) {
    let passes = 0;
    const start = cpuSeconds();
    let now = start;
    while (passes < 3 || now - start < 0.3) {
      pass(pieces);
      passes += 1;
      now = cpuSeconds();
    }
    times.push((now - start) / passes);
  }
  times.sort((a, b) => a - b);
  result[piece] = { seconds: times[2], events };
}
process.stdout.write(JSON.stringify(result) + "\n");
