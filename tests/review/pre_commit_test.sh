#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Nestmark developers
# SPDX-License-Identifier: MIT
# The pre-commit hook of the repository's .pre-commit-hooks.yaml, run by
# Debian's pre-commit on a small repository: a staged new fault stops the
# commit, old faults and unstaged ones do not.
# Usage: pre_commit_test.sh SOURCE_DIR NESTMARK_CLI
set -euo pipefail
src=$1
cli=$2
command -v pre-commit >/dev/null || { echo "pre-commit is missing"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin" "$tmp/hooks" "$tmp/project"
ln -s "$cli" "$tmp/bin/nestmark-cli"
export PATH="$tmp/bin:$PATH" PRE_COMMIT_HOME="$tmp/cache" HOME="$tmp"
export GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t \
  GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t

cd "$tmp/hooks"
git init -q .
cp "$src/.pre-commit-hooks.yaml" .
git add .pre-commit-hooks.yaml
git commit -qm hooks
rev=$(git rev-parse HEAD)

cd "$tmp/project"
git init -q .
cat > .pre-commit-config.yaml <<YAML
repos:
  - repo: $tmp/hooks
    rev: $rev
    hooks:
      - id: nestmark
YAML
printf 'int f(void) {\n  return 0;\n}\n' > good.c
printf 'static const char *s = "old;\nint g(void) {\n  return 1;\n}\n' > old.c
git add .pre-commit-config.yaml good.c old.c
# The first commit: everything is new, the old fault is told.
if out=$(pre-commit run 2>&1); then
  echo "the first commit passed: $out"; exit 1
fi
grep -q 'old.c:1:24: warning: string literal not closed' <<<"$out" ||
  { echo "no finding in old.c: $out"; exit 1; }
git commit -qm old --no-verify

# An edit elsewhere in old.c and a new fault in good.c, staged; a fault
# that is not staged.
printf 'static const char *s = "old;\nint g(void) {\n  return 2;\n}\n' > old.c
printf 'int f(void) {\n  if (1) {\n  return 0;\n}\n' > good.c
printf 'int h(void) {\n' > unstaged.c
git add old.c good.c
if out=$(pre-commit run 2>&1); then
  echo "a staged new fault passed: $out"; exit 1
fi
grep -q "good.c:2:10: warning: '{' not closed" <<<"$out" ||
  { echo "the new fault is not told: $out"; exit 1; }
if grep -q 'old.c:\|unstaged.c' <<<"$out"; then
  echo "an old or unstaged fault is told: $out"; exit 1
fi

# Mended, the commit goes through, the old fault still there.
printf 'int f(void) {\n  if (1) {\n  return 0;\n  }\n}\n' > good.c
git add good.c
out=$(pre-commit run 2>&1) || { echo "the mended commit fails: $out"; exit 1; }
git commit -qm mended
echo "the hook stops a new fault and only that"
