// xterm.js and its fit add-on, loaded on first use.
export async function loadTerminal() {
  const [{ Terminal }, { FitAddon }] = await Promise.all([import('@xterm/xterm'), import('@xterm/addon-fit')])
  return { Terminal, FitAddon }
}
