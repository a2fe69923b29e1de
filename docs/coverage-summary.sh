#!/usr/bin/env bash
# Renders docs/coverage-summary.png, the README's picture of the coverage
# report's summary: ./kx coverage, then the report's first page in a
# headless browser.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
./kx coverage >/dev/null
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1100,1000 \
  --screenshot="$root/docs/coverage-summary.png" "file://$root/build/coverage/html/index.html" 2>/dev/null
echo "docs/coverage-summary.png"
