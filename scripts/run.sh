#!/usr/bin/env bash
# Builds Tavrisk and starts it. On the first run it creates the database and
# pic/ in the program directory (build/bin) and asks for the first administrator.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ ! -f build/bin/clgl.mdb ]; then
  echo "首次运行：建立数据库，请设置第一个管理员。"
  build/bin/tavrisk-setup build/bin
fi
exec build/bin/tavrisk
