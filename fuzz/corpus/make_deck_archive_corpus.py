#!/usr/bin/env python3
"""Writes the seed archives of the deck_archive fuzz target: a small deck, unsafe member names, and an
empty end record. Run from anywhere; the files land in deck_archive/ beside this script."""
import io
import os
import zipfile

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'deck_archive')
os.makedirs(out, exist_ok=True)


def make(name, entries, method=zipfile.ZIP_DEFLATED):
    b = io.BytesIO()
    with zipfile.ZipFile(b, 'w', method) as z:
        for n, d in entries:
            z.writestr(n, d)
    with open(os.path.join(out, name), 'wb') as f:
        f.write(b.getvalue())


make('deck.qvnx', [('mimetype', 'application/vnd.quorstudio.deck'),
                   ('manifest.json', '{"title":"T","slides":[]}'), ('a.html', '<p>a</p>')])
make('unsafe.qvnx', [('../evil.html', 'x'), ('./ok.html', 'y'), ('dir/', ''), ('/abs', 'z')], zipfile.ZIP_STORED)
with open(os.path.join(out, 'notzip.qvnx'), 'wb') as f:
    f.write(b'PK\x05\x06' + b'\x00' * 18)
