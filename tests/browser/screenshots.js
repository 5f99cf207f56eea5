// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The README's screenshots of the view, made from the project's own
// sources: the index and a page with a linked range, at 1366 px and at a
// phone's 390 px (mobile emulation), in the light and the dark scheme.
//
//   NODE_PATH=build/browser-driver/node_modules NESTMARK_CLI=build/cli/nestmark-cli \
//     node tests/browser/screenshots.js docs
"use strict";
const path = require("node:path");
const { launch, open, tempDir, cli, pageFor } = require("./lib.js");

const SCREENS = [
  ["1366", { width: 1366, height: 768 }, {}],
  ["390", { width: 390, height: 844 }, { isMobile: true, hasTouch: true, deviceScaleFactor: 2 }],
];

(async () => {
  const out = path.resolve(process.argv[2] || "docs");
  const root = path.resolve(__dirname, "../..");
  const view = path.join(tempDir("shots"), "view");
  const r = cli(["--html=" + view, "-W", "cli", "views", "engine"], { cwd: root });
  if (r.status !== 0 && r.status !== 3) throw new Error(r.stderr);
  const browser = await launch();
  for (const [width, viewport, options] of SCREENS)
    for (const scheme of ["light", "dark"]) {
      for (const [what, file] of [
        ["index", path.join(view, "index.html")],
        ["page", pageFor(view, "views/html_writer.cc") + "#L96-L104"],
      ]) {
        const { page } = await open(browser, file.split("#")[0], viewport, { ...options, colorScheme: scheme });
        if (file.includes("#")) {
          await page.evaluate((h) => (location.hash = h), "#" + file.split("#")[1]);
          await page.waitForTimeout(200);
        }
        await page.screenshot({ path: path.join(out, `view-${what}-${width}-${scheme}.png`) });
        await page.close();
      }
    }
  await browser.close();
})();
