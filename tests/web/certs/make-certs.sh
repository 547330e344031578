#!/usr/bin/env bash
# Makes the test certificates beside this script: a test CA, a server certificate for
# 127.0.0.1 and localhost signed by it, and a self-signed one no test trusts. They are
# committed; run this again only to replace them. Valid for 100 years.
set -euo pipefail
cd "$(dirname "$0")"
days=36500
san="subjectAltName=IP:127.0.0.1,DNS:localhost"

openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days "$days" \
  -subj "/CN=Web Test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"

openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=127.0.0.1"
printf '%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem \
  -days "$days" -extfile server.ext
rm -f server.csr server.ext ca.srl

openssl req -x509 -newkey rsa:2048 -nodes -keyout untrusted.key -out untrusted.pem \
  -days "$days" -subj "/CN=127.0.0.1" -addext "$san"
