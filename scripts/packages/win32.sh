#!/usr/bin/env bash
# wine32 comes from the i386 architecture: add it, and refresh the package lists, when missing.
set -euo pipefail
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
fi
