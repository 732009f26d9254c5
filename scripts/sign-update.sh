#!/usr/bin/env bash
# Signs a built qv3 and writes what the update server publishes.
#
#   bash scripts/sign-update.sh PRIVATE_KEY QV3_PROGRAM OUT_FOLDER [VERSION]
#
# OUT_FOLDER receives the three files that a static web server publishes under
# /download/ of the update server (QV_UPDATE_SERVER):
#   qv3.exe        the program, byte for byte
#   qv3.exe.sig    its Ed25519 signature, 64 raw bytes
#   version3.txt   the version, numbers joined by "." (3.3.5)
# VERSION defaults to the one in CMakeLists.txt (major.minor.revision). Each
# file is written beside its final name and renamed into place, the version
# file last, so a half-published update is never offered; an updater that
# meets a program and a signature that do not belong together installs nothing.
set -euo pipefail

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
    echo "usage: $0 PRIVATE_KEY QV3_PROGRAM OUT_FOLDER [VERSION]" >&2
    exit 2
fi
command -v openssl >/dev/null || { echo "openssl is not installed" >&2; exit 1; }
key=$1
program=$2
out=$3

if [ $# -eq 4 ]; then
    version=$4
else
    # project(Quovane VERSION 3.3.0.5): major 3, minor 3, revision 5 (the third field is not used).
    cmake_file="$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt"
    four=$(sed -n 's/^project([^)]*VERSION \([0-9][0-9.]*\).*/\1/p' "$cmake_file" | head -n 1)
    IFS=. read -r major minor _ revision <<< "$four"
    version="$((10#$major)).$((10#$minor)).$((10#${revision:-0}))"
fi
if ! [[ $version =~ ^[0-9]+(\.[0-9]+)*$ ]]; then
    echo "not a version (numbers joined by \".\"): $version" >&2
    exit 1
fi
[ -f "$key" ] || { echo "no private key at $key" >&2; exit 1; }
[ -f "$program" ] || { echo "no program at $program" >&2; exit 1; }
# The updater refuses a download larger than 32 MiB (Inet::kMaxBodyBytes).
max_bytes=$((32 * 1024 * 1024))
size=$(stat -c %s -- "$program")
if [ "$size" -gt "$max_bytes" ]; then
    echo "refused: $program has $size bytes, more than the $max_bytes an updater downloads;" >&2
    echo "publish a copy without debugging symbols (strip -o qv3-release $program)" >&2
    exit 1
fi

mkdir -p -- "$out"
work=$(mktemp -d "$out/.signing-XXXXXX")
trap 'rm -rf -- "$work"' EXIT

cp -- "$program" "$work/qv3.exe"
openssl pkeyutl -sign -inkey "$key" -rawin -in "$work/qv3.exe" -out "$work/qv3.exe.sig"
if [ "$(wc -c < "$work/qv3.exe.sig")" -ne 64 ]; then
    echo "the signature is not 64 bytes; is $key an Ed25519 key?" >&2
    exit 1
fi
# Check it as the updater will, with the public half of the key.
openssl pkey -in "$key" -pubout -out "$work/public.pem"
openssl pkeyutl -verify -pubin -inkey "$work/public.pem" -rawin -in "$work/qv3.exe" \
    -sigfile "$work/qv3.exe.sig" >/dev/null
printf '%s\n' "$version" > "$work/version3.txt"
chmod 644 "$work/qv3.exe" "$work/qv3.exe.sig" "$work/version3.txt"

mv -f -- "$work/qv3.exe" "$out/qv3.exe"
mv -f -- "$work/qv3.exe.sig" "$out/qv3.exe.sig"
mv -f -- "$work/version3.txt" "$out/version3.txt"
hex=$(openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n')
echo "published version $version in $out (public key $hex)"
echo "serve this folder as /download/ of the update server"
