#!/usr/bin/env sh
# without_installed_driver.sh COMMAND [ARGS...]
# Runs COMMAND where no NVIDIA driver library (libcuda.so.1) is installed;
# where one is, says it is skipped: the loader would find it whatever
# LD_LIBRARY_PATH holds, so the machine cannot be made to have none.
if PATH="$PATH:/sbin:/usr/sbin" ldconfig -p 2>/dev/null | grep -q 'libcuda\.so\.1 '; then
  echo "skipped: a CUDA driver is installed here"
  exit 0
fi
exec "$@"
