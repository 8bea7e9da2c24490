// Turns the X server's picture of the screen (xwd, ZPixmap at 24 or 32 bits per pixel) into a PNG file, so the
// end-to-end run can keep screenshots without an image toolkit.
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { crc32, deflateSync } from "node:zlib";

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
  return Buffer.concat([head, data, crc]);
}

const shift = (mask) => (mask === 0 ? 0 : 31 - Math.clz32(mask & -mask));

export function xwdToPng(xwd) {
  const field = (i) => xwd.readUInt32BE(i * 4);
  const headerSize = field(0);
  const [width, height] = [field(4), field(5)];
  const littleEndian = field(7) === 0;
  const bitsPerPixel = field(11);
  const bytesPerLine = field(12);
  const masks = [field(14), field(15), field(16)];
  const ncolors = field(19);
  if (field(2) !== 2 || (bitsPerPixel !== 32 && bitsPerPixel !== 24)) throw new Error("unsupported xwd picture");
  const pixels = headerSize + ncolors * 12;
  const step = bitsPerPixel / 8;
  const rows = Buffer.alloc(height * (width * 3 + 1));
  for (let y = 0; y < height; y += 1) {
    const out = y * (width * 3 + 1);
    for (let x = 0; x < width; x += 1) {
      const at = pixels + y * bytesPerLine + x * step;
      let value = 0;
      for (let b = 0; b < step; b += 1) {
        const byte = xwd[at + (littleEndian ? b : step - 1 - b)];
        value += byte * 2 ** (8 * b);
      }
      masks.forEach((mask, c) => {
        rows[out + 1 + x * 3 + c] = (value & mask) >>> shift(mask);
      });
    }
  }
  return pngOf(width, height, rows);
}

// An RGB PNG from filtered rows (a filter byte of 0, then 3 bytes a pixel).
function pngOf(width, height, rows) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/**
 * The X server's picture of the whole screen. xwd walks every window on the screen for its visual, so a window that
 * goes away in the middle (a break's window closing, a menu, another test's client) fails it with BadWindow, and one
 * that is being mapped or unmapped while the picture is read fails it with BadMatch: that is a race of the picture,
 * not a fault of the program, and another try a moment later sees the settled screen.
 */
export function rootXwd(display) {
  const on = display ? ["-display", display] : [];
  for (let attempt = 1; ; attempt += 1) {
    try {
      return execFileSync("xwd", ["-root", "-silent", ...on], { maxBuffer: 64 * 1024 * 1024, stdio: ["ignore", "pipe", "pipe"] });
    } catch (error) {
      if (attempt >= 5 || !/BadWindow|BadMatch/.test(String(error.stderr ?? ""))) throw error;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 50);
    }
  }
}

/** Saves the whole X screen (of `display` when given, else of $DISPLAY) as a PNG file. */
export function saveScreen(file, display) {
  writeFileSync(file, xwdToPng(rootXwd(display)));
}

/**
 * One pixel of an xwd picture as {r, g, b, a}: the alpha is the bits no colour mask claims, which only a depth-32
 * window has (a picture of the screen or of an opaque window reads as fully opaque).
 */
export function xwdPixel(xwd, x, y) {
  const field = (i) => xwd.readUInt32BE(i * 4);
  const depth = field(3);
  const littleEndian = field(7) === 0;
  const step = field(11) / 8;
  const masks = [field(14), field(15), field(16)];
  const at = field(0) + field(19) * 12 + y * field(12) + x * step;
  let value = 0;
  for (let b = 0; b < step; b += 1) value += xwd[at + (littleEndian ? b : step - 1 - b)] * 2 ** (8 * b);
  const [r, g, b] = masks.map((mask) => (value & mask) >>> shift(mask));
  const alphaMask = depth === 32 ? ~(masks[0] | masks[1] | masks[2]) >>> 0 : 0;
  return { r, g, b, a: alphaMask ? ((value & alphaMask) >>> 0) >>> shift(alphaMask) : 255 };
}

/** A binary PPM (P6, maxval 255) as {width, height, pixel(x, y) → {r, g, b}, png()}. */
export function readPpm(ppm) {
  const head = ppm.subarray(0, 64).toString("latin1").match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!head) throw new Error("unsupported ppm picture");
  const [width, height] = [Number(head[1]), Number(head[2])];
  const data = ppm.subarray(head[0].length);
  const pixel = (x, y) => {
    const at = (y * width + x) * 3;
    return { r: data[at], g: data[at + 1], b: data[at + 2] };
  };
  const png = () => {
    const rows = Buffer.alloc(height * (width * 3 + 1));
    for (let y = 0; y < height; y += 1) data.copy(rows, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
    return pngOf(width, height, rows);
  };
  return { width, height, pixel, png };
}
