"""Makes a certificate authority and a server certificate it signs, for the tests' FTPS servers.

Run with Debian's /usr/bin/python3: writes ca.pem, server.pem (the server's certificate and key) into --folder.
With --self-signed the server's certificate is its own authority, as `openssl req -x509` makes it on a site (RSA,
CA:TRUE): ca.pem is then that certificate itself.
"""

import argparse
import datetime
import ipaddress

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.x509.oid import NameOID


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--name", action="append", help="a server name (DNS name or IP address) the certificate is "
                        "made for, the first also its common name; repeatable; default 127.0.0.1")
    parser.add_argument("--expired", action="store_true", help="valid only until yesterday")
    parser.add_argument("--authority-name", default="velmora test CA")
    parser.add_argument("--self-signed", action="store_true")
    arguments = parser.parse_args()
    arguments.name = arguments.name or ["127.0.0.1"]
    return arguments


def certificate(subject, issuer, public_key, signing_key, days, extensions):
    now = datetime.datetime.now(datetime.timezone.utc)
    builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(public_key)
               .serial_number(x509.random_serial_number())
               .not_valid_before(now - datetime.timedelta(days=30)).not_valid_after(now + datetime.timedelta(days=days)))
    for extension, critical in extensions:
        builder = builder.add_extension(extension, critical=critical)
    return builder.sign(signing_key, hashes.SHA256())


def alternative_name(name):
    try:
        return x509.IPAddress(ipaddress.ip_address(name))
    except ValueError:
        return x509.DNSName(name)


def main():
    arguments = parse_arguments()
    server_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, arguments.name[0])])
    alternatives = (x509.SubjectAlternativeName([alternative_name(name) for name in arguments.name]), False)
    days = -1 if arguments.expired else 825
    if arguments.self_signed:
        server_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
        key_id = x509.SubjectKeyIdentifier.from_public_key(server_key.public_key())
        server = certificate(server_name, server_name, server_key.public_key(), server_key, days,
                             [(key_id, False), (x509.AuthorityKeyIdentifier.from_issuer_subject_key_identifier(key_id),
                                                False),
                              (x509.BasicConstraints(ca=True, path_length=None), True), alternatives])
        ca = server
    else:
        ca_key = ec.generate_private_key(ec.SECP256R1())
        ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, arguments.authority_name)])
        ca = certificate(ca_name, ca_name, ca_key.public_key(), ca_key, 3650,
                         [(x509.BasicConstraints(ca=True, path_length=None), True),
                          (x509.KeyUsage(digital_signature=True, content_commitment=False, key_encipherment=False,
                                         data_encipherment=False, key_agreement=False, key_cert_sign=True,
                                         crl_sign=True, encipher_only=False, decipher_only=False), True)])
        server_key = ec.generate_private_key(ec.SECP256R1())
        server = certificate(server_name, ca_name, server_key.public_key(), ca_key, days,
                             [alternatives, (x509.BasicConstraints(ca=False, path_length=None), True),
                              (x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]), False)])

    with open(f"{arguments.folder}/ca.pem", "wb") as out:
        out.write(ca.public_bytes(serialization.Encoding.PEM))
    with open(f"{arguments.folder}/server.pem", "wb") as out:
        out.write(server.public_bytes(serialization.Encoding.PEM))
        out.write(server_key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                                           serialization.NoEncryption()))


if __name__ == "__main__":
    main()
