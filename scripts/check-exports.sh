#!/usr/bin/env bash
# Fails when a library exports symbols of the outside libraries it uses internally
# (spdlog, fmt, nlohmann json, yaml-cpp), including standard templates instantiated over them,
# or functions of the C libraries they link (libcurl, OpenSSL).
set -uo pipefail
status=0
for lib in "$@"; do
  leaked=$(nm -D --defined-only -C "$lib" | cut -c20- |
    sed -E 's/^(vtable for |typeinfo for |typeinfo name for |VTT for |guard variable for |(non-)?virtual thunk to )//' |
    grep -E '^(spdlog|fmt|nlohmann|YAML)::|^std::.*(spdlog|nlohmann|YAML)::|^(curl|Curl|EVP|HMAC|CRYPTO|OPENSSL|SSL|BIO)_' || true)
  if [ -n "$leaked" ]; then
    echo "$lib exports outside symbols:"
    echo "$leaked" | head -20
    status=1
  fi
done
exit $status
