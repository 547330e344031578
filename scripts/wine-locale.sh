#!/usr/bin/env bash
# Makes the zh_CN.UTF-8 locale available, which Wine needs to show Chinese in captions and
# controls. Idempotent: does nothing when the locale is already there.
set -euo pipefail

has_locale() { locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; }
has_locale && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
if ! grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
  if grep -q '^# *zh_CN.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    "${sudo_cmd[@]}" sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  else
    echo 'zh_CN.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  fi
fi
"${sudo_cmd[@]}" locale-gen >/dev/null
has_locale || { echo "wine-locale: zh_CN.UTF-8 could not be generated" >&2; exit 1; }
