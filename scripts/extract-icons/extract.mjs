// Cuts the icon collections the program names out of the published Iconify sets (the exact
// versions in package.json) and writes one minimal Iconify JSON file per output of
// assets/icons/manifest.json, the NOTICE and the licence texts. The output depends only on the
// inputs: running it twice gives the same bytes.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const assets = path.join(root, 'assets/icons');
const require = createRequire(import.meta.url);

const manifest = JSON.parse(fs.readFileSync(path.join(assets, 'manifest.json'), 'utf8'));
const own = JSON.parse(fs.readFileSync(path.join(assets, 'own-glyphs.json'), 'utf8')).glyphs;

function fail(message) {
  console.error(`extract-icons: ${message}`);
  process.exit(1);
}

function load(pkg) {
  const dir = path.dirname(require.resolve(`@iconify-json/${pkg}/package.json`));
  const read = (f) => JSON.parse(fs.readFileSync(path.join(dir, f), 'utf8'));
  return { icons: read('icons.json'), info: read('info.json'), version: read('package.json').version };
}

// A glyph record with only the keys the program reads (and the hidden marker, kept as it is).
function glyphRecord(g) {
  const out = { body: g.body };
  for (const key of ['width', 'height']) if (g[key] !== undefined) out[key] = g[key];
  if (g.hidden !== undefined) out.hidden = g.hidden;
  return out;
}

const TRANSFORMS = ['rotate', 'hFlip', 'vFlip', 'left', 'top'];

// The glyph of `name`: its own record, or, for a name the set keeps as an alias, the parent's
// body and size (an alias that turns or moves its parent cannot be written as a plain glyph).
function glyphOf(set, pkg, name, version) {
  const g = set.icons[name];
  if (g) {
    for (const key of ['left', 'top']) {
      if (g[key]) fail(`${pkg}@${version}: ${name} is offset (${key}), which the program does not read`);
    }
    return glyphRecord(g);
  }
  const alias = set.aliases?.[name];
  if (alias) {
    for (const key of TRANSFORMS) {
      if (alias[key]) fail(`${pkg}@${version}: alias ${name} transforms its parent (${key})`);
    }
    const parent = set.icons[alias.parent];
    if (!parent) fail(`${pkg}@${version}: alias ${name} has no glyph parent ${alias.parent}`);
    const record = glyphRecord({ ...parent, hidden: undefined });
    for (const key of ['width', 'height']) if (alias[key] !== undefined) record[key] = alias[key];
    return record;
  }
  return undefined;
}

const packages = new Map();
const ownUsed = new Set();
for (const output of manifest.outputs) {
  if (!packages.has(output.package)) packages.set(output.package, load(output.package));
  const { icons: set, version } = packages.get(output.package);
  const collection = { prefix: set.prefix };
  if (set.width !== undefined) collection.width = set.width;
  if (set.height !== undefined) collection.height = set.height;
  collection.icons = {};
  for (const name of output.icons) {
    let glyph = glyphOf(set, output.package, name, version);
    if (!glyph && own[output.package]?.[name]) {
      glyph = glyphRecord(own[output.package][name]);
      ownUsed.add(output.package);
    }
    if (!glyph) fail(`${output.package}@${version} has no icon named ${name}`);
    collection.icons[name] = glyph;
  }
  const aliases = Object.entries(output.aliases ?? {});
  if (aliases.length > 0) {
    collection.aliases = {};
    for (const [name, parent] of aliases) {
      if (!collection.icons[parent]) fail(`${output.file}: alias ${name} names ${parent}, which is not written`);
      collection.aliases[name] = { parent };
    }
  }
  fs.writeFileSync(path.join(assets, output.file), JSON.stringify(collection) + '\n');
}

// Licence texts: Apache-2.0 and CC0-1.0 as Debian ships them; MIT and ISC filled with the holder.
const MIT = (holder) => `MIT License

Copyright (c) ${holder}

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all
copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE.
`;
const ISC = (holder) => `ISC License

Copyright (c) ${holder}

Permission to use, copy, modify, and/or distribute this software for any
purpose with or without fee is hereby granted, provided that the above
copyright notice and this permission notice appear in all copies.

THE SOFTWARE IS PROVIDED "AS IS" AND THE AUTHOR DISCLAIMS ALL WARRANTIES
WITH REGARD TO THIS SOFTWARE INCLUDING ALL IMPLIED WARRANTIES OF
MERCHANTABILITY AND FITNESS. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR
ANY SPECIAL, DIRECT, INDIRECT, OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES
WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS, WHETHER IN AN
ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF
OR IN CONNECTION WITH THE USE OR PERFORMANCE OF THIS SOFTWARE.
`;

const licenses = path.join(assets, 'licenses');
fs.mkdirSync(licenses, { recursive: true });
const notice = [
  'Icon collections compiled into Velpra, cut down to the icons the program names by',
  'scripts/extract-icons from the npm packages named below. Each set keeps its own licence;',
  'the full texts are in licenses/.',
  '',
];
const sorted = [...packages.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
for (const [pkg, { info, version }] of sorted) {
  const spdx = info.license.spdx;
  const file = `${pkg}-${spdx}.txt`;
  let text;
  if (spdx === 'MIT') text = MIT(info.author.name);
  else if (spdx === 'ISC') text = ISC(info.author.name);
  else text = fs.readFileSync(`/usr/share/common-licenses/${spdx}`, 'utf8');
  fs.writeFileSync(path.join(licenses, file), text);
  notice.push(`${info.name} (prefix "${info.prefix}")`);
  notice.push(`  package: @iconify-json/${pkg}@${version}`);
  notice.push(`  author:  ${info.author.name}`);
  notice.push(`  source:  ${info.author.url}`);
  notice.push(`  licence: ${info.license.title} (${spdx}), ${info.license.url}; licenses/${file}`);
  if (ownUsed.has(pkg)) {
    const names = Object.keys(own[pkg]).join(', ');
    notice.push(`  also:    ${names}, drawn for Velpra (own-glyphs.json, the program's licence)`);
  }
  notice.push('');
}
fs.writeFileSync(path.join(assets, 'NOTICE'), notice.join('\n'));
