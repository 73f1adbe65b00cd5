import { fireEvent, render, screen } from '@testing-library/react'
import i18n from '../i18n'
import { useAppStore } from '../store'
import { installFakeBridge, type FakeBridge } from '../testing/fakeBridge'
import type { ToolInfo } from '../types'
import { ToolSelector } from './ToolSelector'

const tool = (id: string, name: string, installed = true, skills_count = 1): ToolInfo => ({ id, name, installed, skills_count, config_path: '', skills_path: '' })
const tools = [tool('claude', 'Claude Code'), tool('cline', 'Cline'), tool('gemini', 'Gemini CLI', true, 4), tool('zed', 'Zed', false)]

let bridge: FakeBridge
beforeEach(async () => {
  await i18n.changeLanguage('en')
  bridge = installFakeBridge()
  useAppStore.setState({ tools, selectedToolIds: [], installTarget: 'personal', projectPath: null })
})
afterEach(() => bridge.uninstall())

it('with no installed tool shows only the notice, install location included', () => {
  useAppStore.setState({ tools: [tool('zed', 'Zed', false)] })
  render(<ToolSelector showInstallTarget />)
  expect(screen.getByText('No AI coding tools detected')).toBeInTheDocument()
  expect(screen.queryByText('Install Location')).toBeNull()
})

it('lists installed tools with the plural count and toggles them', () => {
  const onSelectionChange = vi.fn()
  render(<ToolSelector onSelectionChange={onSelectionChange} />)
  expect(screen.queryByText('Zed')).toBeNull()
  expect(screen.getAllByText('(1 skill)')).toHaveLength(2)
  fireEvent.click(screen.getByText('Gemini CLI'))
  expect(onSelectionChange).toHaveBeenLastCalledWith(['gemini'])
  fireEvent.click(screen.getByText('Claude Code'))
  expect(onSelectionChange).toHaveBeenLastCalledWith(['gemini', 'claude'])
  fireEvent.click(screen.getByText('Gemini CLI'))
  expect(useAppStore.getState().selectedToolIds).toEqual(['claude'])
})

it('select-all reads Deselect All with every offered tool chosen and keeps ids no longer offered', () => {
  useAppStore.setState({ selectedToolIds: ['zed', 'claude', 'cline', 'gemini'] })
  render(<ToolSelector />)
  fireEvent.click(screen.getByText('Deselect All'))
  expect(useAppStore.getState().selectedToolIds).toEqual(['zed'])
  fireEvent.click(screen.getByText('Select All'))
  expect(useAppStore.getState().selectedToolIds).toEqual(['claude', 'cline', 'gemini'])
})

it('shows no select-all control for a single tool', () => {
  useAppStore.setState({ tools: [tool('claude', 'Claude Code')] })
  render(<ToolSelector />)
  expect(screen.queryByText('Select All')).toBeNull()
})

describe('install location', () => {
  it('a chosen folder is shown and becomes the target in one step', async () => {
    bridge.on('plugin:dialog|open', '/home/me/project')
    render(<ToolSelector showInstallTarget />)
    fireEvent.click(screen.getByText('Project'))
    await vi.waitFor(() => expect(screen.getByTestId('project-path')).toHaveTextContent('/home/me/project'))
    expect(useAppStore.getState()).toMatchObject({ installTarget: 'project', projectPath: '/home/me/project' })
    expect(bridge.callsOf('plugin:dialog|open')[0].args).toEqual({ options: { directory: true, multiple: false, title: 'Select Project Folder' } })
  })

  it.each([
    ['cancelling', () => null],
    ['a failing picker', () => {
      throw new Error('no portal')
    }],
  ])('%s changes nothing', async (_name, answer) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    useAppStore.setState({ projectPath: '/old' })
    bridge.on('plugin:dialog|open', answer)
    render(<ToolSelector showInstallTarget />)
    const project = screen.getByText('Project').closest('button')!
    fireEvent.click(project)
    await vi.waitFor(() => expect(project).not.toBeDisabled())
    expect(useAppStore.getState()).toMatchObject({ installTarget: 'personal', projectPath: '/old' })
  })

  it('personal keeps the project path', () => {
    useAppStore.setState({ installTarget: 'project', projectPath: '/p' })
    render(<ToolSelector showInstallTarget />)
    fireEvent.click(screen.getByText('Personal (Global)'))
    expect(useAppStore.getState()).toMatchObject({ installTarget: 'personal', projectPath: '/p' })
  })
})

describe('compact form', () => {
  it('shows chips with hover descriptions where known, and never the install location', () => {
    render(<ToolSelector compact showInstallTarget />)
    expect(screen.queryByText('Install Location')).toBeNull()
    expect(screen.getByText('Hover over a tool for more info')).toBeInTheDocument()
    const gemini = screen.getByText('Gemini CLI')
    fireEvent.mouseEnter(gemini)
    expect(screen.getByRole('tooltip')).toHaveTextContent('Google Gemini CLI for AI tasks')
    fireEvent.mouseLeave(gemini)
    fireEvent.mouseEnter(screen.getByText('Cline'))
    expect(screen.queryByRole('tooltip')).toBeNull()
    fireEvent.click(screen.getByText('Cline'))
    expect(useAppStore.getState().selectedToolIds).toEqual(['cline'])
  })
})

it('offers each tool as a named checkbox that the keyboard reaches', async () => {
  useAppStore.setState({ selectedToolIds: ['cline'] })
  render(<ToolSelector showInstallTarget />)
  const cline = screen.getByRole('checkbox', { name: /Cline/ })
  expect(cline).toBeChecked()
  expect(cline).not.toHaveClass('hidden')
  expect(screen.getByRole('checkbox', { name: /Claude Code/ })).not.toBeChecked()
  fireEvent.click(screen.getByRole('checkbox', { name: /Claude Code/ }))
  expect(useAppStore.getState().selectedToolIds).toEqual(['cline', 'claude'])
  expect(screen.getByRole('button', { name: /Personal/ })).toHaveAttribute('aria-pressed', 'true')
  expect(screen.getByRole('button', { name: /Project/ })).toHaveAttribute('aria-pressed', 'false')
})
