#!/usr/bin/env bash
# Makes the key pair that signs qv3 updates.
#
#   bash scripts/make-update-key.sh KEY_FOLDER
#
# KEY_FOLDER must lie outside this repository (the private key must never be
# committed). It receives:
#   update-signing-key.pem   the private key (mode 600): keep it safe, back it up
#   update-public-key.hex    the public key as 64 hex digits, for QV_UPDATE_PUBLIC_KEY
# An existing private key is never overwritten.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 KEY_FOLDER" >&2
    exit 2
fi
command -v openssl >/dev/null || { echo "openssl is not installed (package openssl: bash scripts/install-deps.sh installs it)" >&2; exit 1; }

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
folder=$(realpath -m -- "$1")
case "$folder/" in
    "$repo"/*)
        echo "refused: $folder is inside the repository $repo; choose a folder outside it" >&2
        exit 1
        ;;
esac

mkdir -p -- "$folder"
private="$folder/update-signing-key.pem"
public_hex="$folder/update-public-key.hex"
if [ -e "$private" ]; then
    echo "refused: $private exists already; move it away first if you really want a new key" >&2
    exit 1
fi

umask 077
# noclobber: a file that appears meanwhile is not overwritten either.
set -o noclobber
openssl genpkey -algorithm ed25519 > "$private"
# The raw public key is the last 32 bytes of its DER form.
hex=$(openssl pkey -in "$private" -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n')
if [ ${#hex} -ne 64 ]; then
    echo "could not read the public key back from $private" >&2
    exit 1
fi
printf '%s\n' "$hex" > "$public_hex"
chmod 644 "$public_hex"

echo "private key: $private (keep it outside the repository)"
echo "public key:  $hex"
echo "build the programs with:  bash scripts/build.sh -DQV_UPDATE_SERVER=<your update server> -DQV_UPDATE_PUBLIC_KEY=$hex qv3 update"
