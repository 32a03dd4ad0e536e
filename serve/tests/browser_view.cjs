// Opens calstool serve's viewer in Debian's Chromium (headless, through playwright-core), zooms
// to full resolution centred on one pixel of the image and saves what the viewer's canvas shows
// there; then opens the index and counts the thumbnails that loaded.
//   node browser_view.cjs PLAYWRIGHT_DIR ORIGIN IDENTIFIER X Y OUT_PNG
// Prints one JSON line: {"left": L, "top": T, "width": W, "height": H, "thumbnails": [...]}
// where (L, T) is the image pixel at the saved picture's top left corner.
"use strict";
const path = require("path");
const { execFileSync } = require("child_process");

const [playwrightDir, origin, identifier, x, y, out] = process.argv.slice(2);
const { chromium } = require(path.join(playwrightDir, "playwright-core"));

function chromiumOnPath() {
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("which", [name]).toString().trim();
    } catch (error) {
      // not this one
    }
  }
  throw new Error("no chromium on PATH");
}

async function main() {
  const asRoot = typeof process.getuid === "function" && process.getuid() === 0;
  const browser = await chromium.launch({
    executablePath: chromiumOnPath(),
    args: asRoot ? ["--no-sandbox"] : [],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 800, height: 600 }, deviceScaleFactor: 1 });
    page.setDefaultTimeout(120000);
    await page.goto(`${origin}/view/${encodeURIComponent(identifier)}`);
    await page.waitForFunction(() => window.viewer && window.viewer.world.getItemCount() === 1);
    // Full resolution (one image pixel to one screen pixel), centred on (x, y): with an even
    // viewer size, screen pixels then fall on whole image pixels.
    const placed = await page.evaluate(([cx, cy]) => {
      const viewer = window.viewer;
      viewer.drawer.setImageSmoothingEnabled && viewer.drawer.setImageSmoothingEnabled(false);
      const viewport = viewer.viewport;
      viewport.zoomTo(viewport.imageToViewportZoom(1), null, true);
      viewport.panTo(viewport.imageToViewportCoordinates(new OpenSeadragon.Point(cx, cy)), true);
      viewport.applyConstraints(true);
      const corner = viewport.viewerElementToImageCoordinates(new OpenSeadragon.Point(0, 0));
      const size = viewer.container.getBoundingClientRect();
      return { left: corner.x, top: corner.y, width: size.width, height: size.height };
    }, [Number(x), Number(y)]);
    await page.waitForFunction(() => {
      const item = window.viewer.world.getItemAt(0);
      return item.getFullyLoaded() && !window.viewer.world.needsDraw();
    });
    await page.waitForTimeout(500);
    await page.screenshot({ path: out, clip: { x: 0, y: 0, width: placed.width, height: placed.height } });

    await page.goto(`${origin}/`);
    await page.waitForFunction(() =>
      Array.from(document.querySelectorAll("img.thumbnail")).every((img) => img.complete));
    placed.thumbnails = await page.evaluate(() =>
      Array.from(document.querySelectorAll("tr.image")).map((row) => {
        const img = row.querySelector("img.thumbnail");
        return { name: row.children[1].textContent, width: img ? img.naturalWidth : 0,
                 height: img ? img.naturalHeight : 0 };
      }));
    console.log(JSON.stringify(placed));
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
