#!/usr/bin/env bash
# Signs a built qv3 and writes what the update server publishes.
#
#   bash scripts/sign-update.sh [--no-strip] PRIVATE_KEY QV3_PROGRAM OUT_FOLDER [VERSION]
#
# OUT_FOLDER receives the three files that a static web server publishes under
# /download/ of the update server (QV_UPDATE_SERVER):
#   qv3.exe        the program: a copy of QV3_PROGRAM without its symbols and
#                  debugging sections (strip -o), or byte for byte with --no-strip
#   qv3.exe.sig    its Ed25519 signature, 64 raw bytes
#   version3.txt   the version, numbers joined by "." (3.3.5)
# The version is the one the program carries in its own bytes (the release
# marker that the build puts into qv3, which the signature covers and the
# updater reads): version3.txt is written from it, and a VERSION given here
# must be the same, or nothing is published. Each file is written beside its
# final name and renamed into place, the version file last, so a half-published
# update is never offered; an updater that meets a program and a signature that
# do not belong together installs nothing.
set -euo pipefail

usage="usage: $0 [--no-strip] PRIVATE_KEY QV3_PROGRAM OUT_FOLDER [VERSION]"
strip_copy=yes
if [ "${1:-}" = "--no-strip" ]; then
    strip_copy=no
    shift
fi
if [ $# -lt 3 ] || [ $# -gt 4 ]; then
    echo "$usage" >&2
    exit 2
fi
command -v openssl >/dev/null || { echo "openssl is not installed (package openssl: bash scripts/install-deps.sh installs it)" >&2; exit 1; }
if [ "$strip_copy" = yes ]; then
    command -v strip >/dev/null || { echo "strip is not installed (package binutils: bash scripts/install-deps.sh installs it)" >&2; exit 1; }
fi
key=$1
program=$2
out=$3
given_version=${4:-}

[ -f "$key" ] || { echo "no private key at $key" >&2; exit 1; }
[ -f "$program" ] || { echo "no program at $program" >&2; exit 1; }

mkdir -p -- "$out"
work=$(mktemp -d "$out/.signing-XXXXXX")
trap 'rm -rf -- "$work"' EXIT

if [ "$strip_copy" = yes ]; then
    if ! strip -o "$work/qv3.exe" -- "$program"; then
        echo "refused: $program could not be stripped; is it a built qv3? (--no-strip publishes it as it is)" >&2
        exit 1
    fi
else
    cp -- "$program" "$work/qv3.exe"
fi

# The marker: "QUOVANE-RELEASE-VERSION=" and the version (platform/BuildConfig.h.in).
versions=$(LC_ALL=C grep -a -o 'QUOVANE-RELEASE-VERSION=[0-9.]*' -- "$work/qv3.exe" \
               | sed 's/^QUOVANE-RELEASE-VERSION=//' | sort -u || true)
if [ -z "$versions" ]; then
    echo "refused: $program carries no version (no release marker); is it a built qv3?" >&2
    exit 1
fi
if [ "$(printf '%s\n' "$versions" | wc -l)" -ne 1 ]; then
    echo "refused: $program carries more than one version: $(echo $versions)" >&2
    exit 1
fi
version=$versions
if ! [[ $version =~ ^[0-9]+(\.[0-9]+)*$ ]]; then
    echo "refused: the version that $program carries is not numbers joined by \".\": $version" >&2
    exit 1
fi
if [ -n "$given_version" ] && [ "$given_version" != "$version" ]; then
    echo "refused: $program is version $version, not $given_version; the version is the program's own" >&2
    echo "(raise it in CMakeLists.txt and build again)" >&2
    exit 1
fi

# The updater refuses a download larger than 32 MiB (Inet::kMaxBodyBytes).
max_bytes=$((32 * 1024 * 1024))
size=$(stat -c %s -- "$work/qv3.exe")
if [ "$size" -gt "$max_bytes" ]; then
    echo "refused: the program to publish has $size bytes, more than the $max_bytes an updater downloads" >&2
    exit 1
fi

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
