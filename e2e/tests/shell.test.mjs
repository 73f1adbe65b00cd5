import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { APP_URL, makeHome, startApp, waitFor } from '../harness.mjs'

describe('desktop shell', () => {
  let app
  before(async () => {
    app = await startApp()
    await app.open('/')
  })
  after(async () => {
    await app?.close()
  })

  test('the window shows the embedded page titled "Vantorel Desktop" at 1200 x 800', async () => {
    assert.equal(await app.driver.getTitle(), 'Vantorel Desktop')
    assert.equal(await app.driver.getCurrentUrl(), `${APP_URL}/`)
    await waitFor(() => app.driver.executeScript('return document.getElementById("root").childElementCount > 0'), {
      what: 'the front end to mount',
    })
    const size = await app.driver.executeScript('return [window.innerWidth, window.innerHeight]')
    assert.deepEqual(size, [1200, 800])
  })

  test('the application commands answer from the page', async () => {
    const answer = await app.invoke('check_path_exists', { path: app.home })
    assert.deepEqual(answer, { ok: true })
  })

  test('detect_tools answers the sixteen tools', async () => {
    const answer = await app.invoke('detect_tools', {})
    assert.equal(answer.ok?.length, 16, JSON.stringify(answer))
    assert.ok(answer.ok.every((tool) => typeof tool.id === 'string'))
  })

  test('many calls in flight at once each get their own answer', async () => {
    const answers = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const calls = [];
      for (let i = 0; i < 40; i++) {
        calls.push(window.__VANTOREL__.invoke('detect_tools', {}).then((v) => v.length));
        calls.push(window.__VANTOREL__.invoke('check_path_exists', { path: i % 2 ? '/' : '/no/such/path' }));
        calls.push(window.__VANTOREL__.invoke('no_such_' + i).catch((e) => e));
      }
      Promise.all(calls).then(done, (e) => done(String(e)));`)
    for (let i = 0; i < 40; i++) {
      assert.deepEqual(answers.slice(i * 3, i * 3 + 3), [16, i % 2 === 1, `Command no_such_${i} not found`])
    }
  })

  test('hundreds of large answers in a row all reach the page', async () => {
    // Large replies made in a script context of the host's own once crashed the app within seconds.
    await app.driver.manage().setTimeouts({ script: 60000 })
    const sizes = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      (async () => {
        const sizes = new Set();
        for (let i = 0; i < 600; i++) {
          const page = await window.__VANTOREL__.invoke('get_catalog', { page: 1 + (i % 3), limit: 40 });
          sizes.add(page.skills.length);
        }
        return [...sizes];
      })().then(done, (e) => done(String(e)));`)
    await app.driver.manage().setTimeouts({ script: 15000 })
    assert.ok(Array.isArray(sizes) && sizes.every((n) => n > 0), String(sizes))
  })

  test('an unknown command rejects with a plain string', async () => {
    assert.deepEqual(await app.invoke('x', {}), { err: 'Command x not found', type: 'string' })
  })

  test('an argument error of a command comes back as its text', async () => {
    const answer = await app.invoke('check_path_exists', {})
    assert.equal(answer.type, 'string')
    assert.match(answer.err, /missing required key path/)
  })

  test('plug-in operations pass the permission set or are refused', async () => {
    const cases = [
      { name: 'plugin:fs|stat', args: { path: path.join(app.home, '.claude', 'a') }, refused: /not allowed/ },
      { name: 'plugin:fs|write_file', args: { path: path.join(app.home, '.claude', 'a') }, refused: /not allowed/ },
      { name: 'plugin:window|set_title', args: { value: 'x' }, refused: /not allowed/ },
      { name: 'plugin:shell|execute', args: { program: 'sh' }, refused: /not allowed/ },
      { name: 'plugin:nothing|op', args: {}, refused: /not allowed/ },
    ]
    for (const c of cases) {
      const answer = await app.invoke(c.name, c.args)
      assert.equal(answer.type, 'string', c.name)
      assert.match(answer.err, c.refused, c.name)
    }
  })

  test('a text file is written inside the file scope and refused outside it', async () => {
    const write = (file, text) => app.writeTextFile(file, text)
    const inside = path.join(app.home, '.claude', 'notes.md')
    fs.mkdirSync(path.dirname(inside), { recursive: true })
    assert.deepEqual(await write(inside, 'héllo\n'), { ok: null })
    assert.equal(fs.readFileSync(inside, 'utf8'), 'héllo\n')

    for (const outside of [path.join(app.home, '.codex', 'x.md'), path.join(app.home, '.claude', '..', 'x.md'), '/tmp/x.md']) {
      const answer = await write(outside, 'no')
      assert.match(answer.err, /forbidden path/, outside)
      assert.ok(!fs.existsSync(outside), outside)
    }
  })

  test('addresses open with the system only when they are http(s), mailto or tel', async () => {
    const allowed = ['https://example.com/page', 'http://example.com/a?b=c', 'mailto:team@example.com', 'tel:5551234']
    for (const good of allowed) assert.deepEqual(await app.invoke('plugin:shell|open', { path: good }), { ok: null }, good)
    for (const bad of ['file:///etc/passwd', 'javascript:alert(1)', 'https://', '--help', 'ftp://example.com/x']) {
      const answer = await app.invoke('plugin:shell|open', { path: bad })
      assert.match(answer.err, /not allowed to be opened/, bad)
    }
    await waitFor(() => app.opened().length === allowed.length, { what: 'the system opener' })
    assert.deepEqual(app.opened().sort(), [...allowed].sort())
  })

  test('a link to a new window opens the system browser and the page stays', async () => {
    await app.driver.executeScript(`
      const a = document.createElement('a');
      a.href = 'https://example.com/blank'; a.target = '_blank'; a.id = 'ext'; a.textContent = 'out';
      document.body.appendChild(a);`)
    await app.driver.findElement({ id: 'ext' }).click()
    await waitFor(() => app.opened().includes('https://example.com/blank'), { what: 'the link to open' })
    assert.equal(await app.driver.getCurrentUrl(), `${APP_URL}/`)
  })

  test('the main frame does not navigate away from the app', async () => {
    await app.driver.executeScript(`
      const a = document.createElement('a');
      a.href = 'https://example.com/same-window'; a.id = 'same'; a.textContent = 'same';
      document.body.appendChild(a);`)
    await app.driver.findElement({ id: 'same' }).click()
    await waitFor(() => app.opened().includes('https://example.com/same-window'), { what: 'the link to open' })
    assert.equal(await app.driver.getCurrentUrl(), `${APP_URL}/`)
    assert.ok(await app.driver.executeScript('return !!window.__VANTOREL__'))
  })

  test('inline scripts without the known hash do not run', async () => {
    const ran = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const s = document.createElement('script');
      s.textContent = 'window.__injected = true';
      document.head.appendChild(s);
      setTimeout(() => done(window.__injected === true), 0);`)
    assert.equal(ran, false)
  })

  test('channel messages reach their listener in index order, up to the end', async () => {
    const seen = await app.driver.executeScript(`
      const seen = [];
      const bridge = window.__VANTOREL__;
      const channel = new bridge.Channel((m) => seen.push(m));
      const id = Number(JSON.stringify({ c: channel }).match(/__CHANNEL__:(\\d+)/)[1]);
      bridge.__deliver(id, { index: 1, message: 'second' });
      bridge.__deliver(id, { index: 0, message: 'first' });
      bridge.__deliver(id, { index: 3, end: true });
      bridge.__deliver(id, { index: 2, message: 'third' });
      bridge.__deliver(id, { index: 4, message: 'after the end' });
      const plain = [];
      const callback = bridge.registerCallback((m) => plain.push(m));
      bridge.__deliver(callback, 'raw');
      bridge.unregisterCallback(callback);
      bridge.__deliver(callback, 'dropped');
      return [seen, plain];`)
    assert.deepEqual(seen, [['first', 'second', 'third'], ['raw']])
  })

  test('confirm answers through a promise', async () => {
    const isPromise = await app.driver.executeScript('return window.confirm("Go on?") instanceof Promise')
    assert.equal(isPromise, true)
  })
})

describe('entry page', () => {
  let app
  before(async () => {
    app = await startApp()
  })
  after(async () => {
    await app?.close()
  })

  const isDark = () => app.driver.executeScript('return document.documentElement.classList.contains("dark")')

  test('the theme starts dark unless the stored theme is light', async () => {
    await app.open('/')
    assert.equal(await isDark(), true)
    const cases = [
      { stored: JSON.stringify({ state: { theme: 'light' }, version: 0 }), dark: false },
      { stored: JSON.stringify({ state: { theme: 'dark' } }), dark: true },
      { stored: JSON.stringify({ theme: 'light' }), dark: true },
      { stored: 'not json', dark: true },
    ]
    for (const c of cases) {
      await app.storeAndReload('vantorel-desktop-storage', c.stored)
      assert.equal(await isDark(), c.dark, c.stored)
    }
  })

  test('reloading a route serves the entry page', async () => {
    for (const route of ['/settings', '/my-skills/', '/a/b/c', '/Index.html']) {
      await app.open(route)
      assert.equal(await app.driver.getTitle(), 'Vantorel Desktop', route)
      assert.equal(await app.driver.getCurrentUrl(), APP_URL + route, route)
      assert.ok(await app.driver.executeScript('return !!document.getElementById("root")'), route)
    }
  })

  test('the bundle files are served with their types', async () => {
    await app.open('/')
    const types = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      Promise.all(['/logo.svg', '/black_icon/SVG.svg', '/index.html'].map((p) => fetch(p).then((r) => r.text().then((t) => [r.headers.get('content-type'), t]))))
        .then(done, (e) => done(String(e)));`)
    assert.match(types[0][0], /^image\/svg\+xml/)
    assert.equal(types[0][1], types[1][1])
    assert.match(types[2][0], /^text\/html/)
  })
})

test('local storage survives a restart of the application', async () => {
  const home = makeHome()
  try {
    let app = await startApp({ home })
    try {
      await app.open('/')
      await app.storeAndReload('vantorel-desktop-storage', JSON.stringify({ state: { theme: 'light' } }))
    } finally {
      await app.close()
    }
    app = await startApp({ home })
    let dark
    try {
      await app.open('/')
      dark = await app.driver.executeScript('return document.documentElement.classList.contains("dark")')
    } finally {
      await app.close()
    }
    assert.equal(dark, false)
  } finally {
    fs.rmSync(home, { recursive: true, force: true })
  }
})
