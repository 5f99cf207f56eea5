// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The README's screenshots of the view, made from the project's own
// sources: the index and a page with a linked range, at 1366 px and at a
// phone's 390 px (mobile emulation), in the light and the dark scheme; and
// a page under a configuration (-U NESTMARK_SSE2), its #if's reason shown.
//
//   NODE_PATH=build/browser-driver/node_modules NESTMARK_CLI=build/cli/nestmark-cli \
//     node tests/browser/screenshots.js docs
"use strict";
const fs = require("node:fs");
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
  // The same page with the SSE2 branch ruled out.
  const configured = path.join(tempDir("shots-config"), "view");
  const c = cli(["--html=" + configured, "-U", "NESTMARK_SSE2", "views/html_writer.cc"], { cwd: root });
  if (c.status !== 0) throw new Error(c.stderr);
  const sse2 = fs.readFileSync(path.join(root, "views/html_writer.cc"), "utf8").split("\n").indexOf("#if defined(NESTMARK_SSE2)") + 1;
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
      const { page } = await open(browser, pageFor(configured, "views/html_writer.cc"), viewport, { ...options, colorScheme: scheme });
      await page.evaluate((h) => (location.hash = h), `#L${sse2}`);
      await page.waitForTimeout(200);
      // The #if line with the focus, its reason in the corner.
      await page.focus("#inactive");
      await page.keyboard.press("Tab");
      await page.waitForTimeout(100);
      await page.screenshot({ path: path.join(out, `view-configured-${width}-${scheme}.png`) });
      await page.close();
    }
  await browser.close();
})();
