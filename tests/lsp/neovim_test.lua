-- SPDX-FileCopyrightText: 2026 The Nestmark developers
-- SPDX-License-Identifier: MIT
-- Neovim's built-in client against nestmark-lsp: open a file, read its
-- diagnostics, ask for folding ranges, edit, and check the answers again.
-- Run by neovim_test.sh; exits non-zero on the first failure.
local server = os.getenv('NESTMARK_LSP')
local linux = os.getenv('NESTMARK_LINUX_FILE')

local function fail(msg)
  io.stderr:write('neovim_test: ' .. msg .. '\n')
  vim.cmd('cquit 1')
end

local function check(ok, msg)
  if not ok then fail(msg) end
end

local function folds(client, buf)
  local result = client.request_sync('textDocument/foldingRange',
    { textDocument = vim.lsp.util.make_text_document_params(buf) }, 20000, buf)
  check(result and result.result, 'no folding ranges: ' .. vim.inspect(result))
  local spans = {}
  for _, f in ipairs(result.result) do
    table.insert(spans, f.startLine .. '-' .. f.endLine)
  end
  return spans, result.result
end

local function attach(path, capabilities, init_options, handlers)
  vim.cmd('edit ' .. vim.fn.fnameescape(path))
  local buf = vim.api.nvim_get_current_buf()
  local id = vim.lsp.start_client({ cmd = { server }, name = 'nestmark',
    root_dir = vim.fn.fnamemodify(path, ':h'), capabilities = capabilities,
    init_options = init_options, handlers = handlers })
  check(id, 'the server did not start')
  vim.lsp.buf_attach_client(buf, id)
  local client = vim.lsp.get_client_by_id(id)
  check(vim.wait(20000, function() return client.initialized end, 20),
    'not initialized')
  return buf, client, id
end

-- A small file whose answers are known.
local dir = vim.fn.tempname()
vim.fn.mkdir(dir, 'p')
local port = dir .. '/port.c'
vim.fn.writefile({
  '#ifdef WIN32', 'int open_port(HANDLE h) {', '#else', 'int open_port(int fd) {',
  '#endif', '  return 0;', '}', 'int broken() {', '  return 1;',
}, port)
local buf, client, id = attach(port)
check(vim.wait(20000, function() return #vim.diagnostic.get(buf) > 0 end, 20),
  'no diagnostics')
local d = vim.diagnostic.get(buf)[1]
check(d.source == 'nestmark' and d.lnum == 7, 'diagnostic: ' .. vim.inspect(d))
local spans = folds(client, buf)
check(table.concat(spans, ' ') == '0-1 1-5 2-3 3-5 7-9',
  'folds: ' .. table.concat(spans, ' '))

-- Close the broken function and add a block: the finding goes, a fold comes.
vim.api.nvim_buf_set_lines(buf, 9, 9, false, { '}', 'void g() {', '  x();', '}' })
check(vim.wait(20000, function() return #vim.diagnostic.get(buf) == 0 end, 20),
  'the diagnostic stayed after the edit')
spans = folds(client, buf)
check(table.concat(spans, ' ') == '0-1 1-5 2-3 3-5 7-8 10-11',
  'folds after the edit: ' .. table.concat(spans, ' '))
vim.lsp.stop_client(id)

-- A client that takes plain text alone; a surrogate's bytes in the
-- buffer, opened and typed; two functions in two branches.
local caps = vim.lsp.protocol.make_client_capabilities()
caps.textDocument.hover.contentFormat = { 'plaintext' }
local odd = dir .. '/odd.c'
vim.fn.writefile({ '#ifdef A', 'int f(void) { return 1; }', '#else',
  'int g(void) { return 2; }', '#endif', 'int s\237\160\128;', 'int h() {' }, odd)
buf, client, id = attach(odd, caps)
check(vim.wait(20000, function() return #vim.diagnostic.get(buf) == 1 end, 20),
  'no diagnostics with a surrogate in the text: ' .. vim.inspect(vim.diagnostic.get(buf)))
local pos = function(line, character)
  return { textDocument = vim.lsp.util.make_text_document_params(buf),
    position = { line = line, character = character } }
end
local hover = client.request_sync('textDocument/hover', pos(1, 18), 20000, buf)
check(hover and hover.result and hover.result.contents.kind == 'plaintext' and
  not hover.result.contents.value:find('`'), 'hover: ' .. vim.inspect(hover))
local hl = client.request_sync('textDocument/documentHighlight', pos(1, 12), 20000, buf)
local marks = {}
for _, h in ipairs(hl.result) do
  table.insert(marks, h.range.start.line .. ':' .. h.range.start.character)
end
check(table.concat(marks, ' ') == '1:12 1:24', 'highlights: ' .. table.concat(marks, ' '))
vim.api.nvim_buf_set_lines(buf, 7, 7, false, { '\237\176\128}' })
check(vim.wait(20000, function() return #vim.diagnostic.get(buf) == 0 end, 20),
  'the diagnostic stayed after typing a surrogate and the brace')
vim.lsp.stop_client(id)

-- Under a configuration: the inactive lines as semantic tokens (asked for
-- by hand: this Neovim's client has no semantic tokens of its own), then
-- an edit of the #define above them moves them; and as clangd's
-- inactiveRegions for a client that announces them.
local conf, conf2 = dir .. '/conf.c', dir .. '/conf2.c'
for _, f in ipairs({ conf, conf2 }) do
  vim.fn.writefile({ '#define LEVEL 1', '#if LEVEL > 1 || defined(A)', 'int deep;',
    '#else', 'int shallow;', '#endif' }, f)
end
local function token_lines(client, buf)
  local r = client.request_sync('textDocument/semanticTokens/full',
    { textDocument = vim.lsp.util.make_text_document_params(buf) }, 20000, buf)
  check(r and r.result, 'no semantic tokens: ' .. vim.inspect(r))
  local lines, line = {}, 0
  for i = 1, #r.result.data, 5 do
    line = line + r.result.data[i]
    table.insert(lines, line)
  end
  return table.concat(lines, ' ')
end
buf, client, id = attach(conf, nil, { undefines = { 'A' } })
local tokens = token_lines(client, buf)
check(tokens == '2', 'tokens: ' .. tokens)
vim.api.nvim_buf_set_lines(buf, 0, 1, false, { '#define LEVEL 2' })
check(vim.wait(20000, function()
  tokens = token_lines(client, buf)
  return tokens == '4'
end, 20), 'tokens after the edit: ' .. tokens)
vim.lsp.stop_client(id)

local regions = {}
caps = vim.lsp.protocol.make_client_capabilities()
caps.textDocument.inactiveRegionsCapabilities = { inactiveRegions = true }
buf, client, id = attach(conf2, caps, { undefines = { 'A' } }, {
  ['textDocument/inactiveRegions'] = function(_, result)
    local spans = {}
    for _, g in ipairs(result.regions) do
      table.insert(spans, g.start.line .. '-' .. g['end'].line)
    end
    table.insert(regions, table.concat(spans, ' '))
  end,
})
check(vim.wait(20000, function() return #regions > 0 end, 20),
  'no inactive regions')
check(regions[1] == '2-2', 'regions: ' .. vim.inspect(regions))
vim.api.nvim_buf_set_lines(buf, 0, 1, false, { '#define LEVEL 2' })
check(vim.wait(20000, function() return regions[#regions] == '4-4' end, 20),
  'regions after the edit: ' .. vim.inspect(regions))
vim.lsp.stop_client(id)

-- A real Linux file: every #ifdef's first branch folds, before and after
-- an edit in the middle.
if linux and linux ~= '' then
  buf, client, id = attach(linux)
  local before, raw = folds(client, buf)
  check(#before > 100, 'few folds in ' .. linux .. ': ' .. #before)
  local lines = vim.api.nvim_buf_get_lines(buf, 0, -1, false)
  local starts = {}
  for _, f in ipairs(raw) do starts[f.startLine] = true end
  for i, l in ipairs(lines) do
    if l:match('^#%s*ifdef') and lines[i + 1] and not lines[i + 1]:match('^#') then
      check(starts[i - 1], linux .. ':' .. i .. ' does not fold: ' .. l)
    end
  end
  local mid = math.floor(#lines / 2)
  vim.api.nvim_buf_set_lines(buf, mid, mid, false,
    { 'static int nm_typed(void)', '{', '#ifdef X', '\treturn 1;', '#else',
      '\treturn 0;', '#endif', '}' })
  local after
  check(vim.wait(20000, function()
    after = folds(client, buf)
    return #after > #before
  end, 50), 'no new folds after the edit')
  vim.lsp.stop_client(id)
end
io.stdout:write('neovim_test: ok\n')
vim.cmd('qall!')
