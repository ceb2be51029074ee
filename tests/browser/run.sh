#!/usr/bin/env bash
# The site's tests in a real browser: node's test runner over site.test.mjs,
# with Debian's chromium and the npm packages of package-lock.json (`npm ci`
# here; tools/deps.sh test installs them). Exit 77, a skipped test for
# CTest, when one of them is missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
for tool in node chromium sqlite3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (tools/deps.sh test installs it)"
    exit 77
  fi
done
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
  echo "skipped: the npm packages are not installed (npm ci in $here)"
  exit 77
fi
exec node --test --test-reporter=spec "$here/site.test.mjs"
