// The pointer ring's page: a transparent page with one red ring and its dot, and window.flash,
// which starts the ring's pulse again at every call.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { ARTIFACTS, pageSuite } from './harness.mjs';

const suite = pageSuite();

test('the ring sits 8 px inside the window, red with a white outline and a glow, a dot at its centre', async () => {
  const ring = await suite.openPlain('pointer.html');
  try {
    const look = await ring.page.evaluate(() => {
      const element = document.getElementById('ring');
      const style = getComputedStyle(element);
      const dot = getComputedStyle(element, '::after');
      const box = element.getBoundingClientRect();
      return {
        title: document.title,
        elements: document.body.children.length,
        page: getComputedStyle(document.body).backgroundColor,
        root: getComputedStyle(document.documentElement).backgroundColor,
        margin: getComputedStyle(document.body).margin,
        overflow: getComputedStyle(document.body).overflow,
        box: [box.left, box.top, box.width, box.height],
        border: [style.borderTopWidth, style.borderTopStyle, style.borderTopColor, style.borderRadius],
        shadow: style.boxShadow,
        dot: [dot.width, dot.height, dot.backgroundColor, dot.borderRadius],
        scrolls: document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth,
      };
    });
    assert.equal(look.title, 'Orvanta pointer');
    assert.equal(look.elements, 1);
    assert.equal(look.page, 'rgba(0, 0, 0, 0)');
    assert.equal(look.root, 'rgba(0, 0, 0, 0)');
    assert.equal(look.margin, '0px');
    assert.equal(look.overflow, 'hidden');
    assert.equal(look.scrolls, false);
    assert.deepEqual(look.box, [8, 8, 48, 48]);
    assert.deepEqual(look.border, ['4px', 'solid', 'rgb(230, 30, 60)', '50%']);
    assert.match(look.shadow, /rgba\(255, 255, 255, 0\.9\) 0px 0px 0px 2px/);
    assert.match(look.shadow, /rgba\(230, 30, 60, 0\.7\) 0px 0px 10px/);
    assert.deepEqual(look.dot, ['6px', '6px', 'rgb(230, 30, 60)', '50%']);
    assert.deepEqual(ring.errors, []);

    await mkdir(ARTIFACTS, { recursive: true });
    const big = await suite.openPlain('pointer.html', { deviceScaleFactor: 4 });
    await big.page.screenshot({ path: join(ARTIFACTS, 'pointer-ring.png'), omitBackground: true });
    await big.close();
  } finally {
    await ring.close();
  }
});

test('window.flash starts the pulse again at every call', async () => {
  const ring = await suite.openPlain('pointer.html');
  try {
    const first = await ring.page.evaluate(() => {
      const element = document.getElementById('ring');
      const before = element.classList.contains('flash');
      window.flash();
      const style = getComputedStyle(element);
      return {
        before,
        after: element.classList.contains('flash'),
        animation: [style.animationName, style.animationDuration, style.animationTimingFunction],
        animations: element.getAnimations().length,
      };
    });
    assert.deepEqual(first, {
      before: false,
      after: true,
      animation: ['pulse', '0.6s', 'ease-out'],
      animations: 1,
    });
    // A second flash mid-pulse restarts it from its first frame: scale 1.6 at opacity 0.3.
    const restarted = await ring.page.evaluate(async () => {
      const element = document.getElementById('ring');
      await new Promise((wake) => setTimeout(wake, 300));
      window.flash();
      const [animation] = element.getAnimations();
      animation.pause();
      const started = animation.currentTime;
      const style = getComputedStyle(element);
      return { started, transform: style.transform, opacity: style.opacity };
    });
    assert.ok(restarted.started < 100, `the pulse restarted at ${restarted.started} ms`);
    assert.match(restarted.transform, /^matrix\(1\.[56]/);
    assert.ok(Number(restarted.opacity) < 0.45, `opacity ${restarted.opacity}`);
    assert.deepEqual(ring.errors, []);
  } finally {
    await ring.close();
  }
});
