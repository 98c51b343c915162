#!/usr/bin/env bash
# Makes the certificate files of the signing tests. Run in this folder; the
# outputs are committed, so this is only needed to renew them.
#   rsa.p12     RSA 2048, self-signed, password "rsa-pass"
#   ec.p12      EC P-256, self-signed, password "ec-pass"
#   legacy.p12  the RSA pair in the old RC2/3DES form, password "legacy-pass"
#   chain.p12   a leaf under an intermediate under a root (both CA
#               certificates inside), password "chain-pass"; root.pem is the root
#   rsa-cert.pem the certificate of rsa.p12 alone
#   scripts.p12 EC P-256, self-signed, names in Cyrillic, Chinese, Arabic and
#               Greek, password "scripts-pass"
set -euo pipefail
days=36500
ku="keyUsage=critical,digitalSignature,nonRepudiation"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/rsa.key" -out rsa-cert.pem -days $days \
  -subj "/C=DE/O=Tavro Test/CN=Tavro RSA Signer" -addext "$ku" -addext "basicConstraints=CA:FALSE"
openssl pkcs12 -export -inkey "$work/rsa.key" -in rsa-cert.pem -out rsa.p12 -passout pass:rsa-pass
openssl pkcs12 -export -legacy -inkey "$work/rsa.key" -in rsa-cert.pem -out legacy.p12 -passout pass:legacy-pass

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/ec.key" \
  -out "$work/ec.pem" -days $days -subj "/O=Tavro Test/CN=Tavro EC Signer" -addext "$ku"
openssl pkcs12 -export -inkey "$work/ec.key" -in "$work/ec.pem" -out ec.p12 -passout pass:ec-pass

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/root.key" -out root.pem -days $days \
  -subj "/O=Tavro Test/CN=Tavro Test Root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
openssl req -newkey rsa:2048 -nodes -keyout "$work/inter.key" -out "$work/inter.csr" \
  -subj "/O=Tavro Test/CN=Tavro Test Intermediate"
printf 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n' > "$work/ca.ext"
openssl x509 -req -in "$work/inter.csr" -CA root.pem -CAkey "$work/root.key" -CAcreateserial \
  -out "$work/inter.pem" -days $days -extfile "$work/ca.ext"
openssl req -newkey rsa:2048 -nodes -keyout "$work/leaf.key" -out "$work/leaf.csr" \
  -subj "/O=Tavro Test/CN=Tavro Chain Signer/emailAddress=chain@example.org"
printf '%s\nbasicConstraints=CA:FALSE\nauthorityKeyIdentifier=keyid\n' "$ku" > "$work/leaf.ext"
openssl x509 -req -in "$work/leaf.csr" -CA "$work/inter.pem" -CAkey "$work/inter.key" -CAcreateserial \
  -out "$work/leaf.pem" -days $days -extfile "$work/leaf.ext"
cat "$work/inter.pem" root.pem > "$work/cas.pem"
openssl pkcs12 -export -inkey "$work/leaf.key" -in "$work/leaf.pem" -certfile "$work/cas.pem" \
  -out chain.p12 -passout pass:chain-pass
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/scripts.key" \
  -out "$work/scripts.pem" -days $days -utf8 -subj "/O=Ελληνική Δοκιμή/CN=Иван Петров 张伟 مريم" -addext "$ku"
openssl pkcs12 -export -inkey "$work/scripts.key" -in "$work/scripts.pem" -out scripts.p12 -passout pass:scripts-pass

rm -f root.srl
