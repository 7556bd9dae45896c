// The package as npm packs it: only what it needs in the tarball, which
// installs into a scratch project where a plain .mjs and a TypeScript user
// import it and run, and where a wrong use does not type-check.
// env: SCRAMBLE_PACKAGE (the staged package), SCRAMBLE_TSC, SCRAMBLE_WORK
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const pkg = process.env.SCRAMBLE_PACKAGE;
const tsc = process.env.SCRAMBLE_TSC;
const work = process.env.SCRAMBLE_WORK;
const here = path.dirname(fileURLToPath(import.meta.url));
const npm = (args, cwd) => execFileSync('npm', [...args, '--no-audit', '--no-fund', '--offline'], { cwd, encoding: 'utf8' });

test('npm pack, install and use', () => {
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  const [listing] = JSON.parse(npm(['pack', '--json', '--pack-destination', work], pkg));
  assert.deepEqual(listing.files.map((f) => f.path).sort(),
    ['LICENSE', 'README.md', 'codec.js', 'coder.js', 'index.d.ts', 'index.js', 'package.json']);
  const manifest = JSON.parse(fs.readFileSync(path.join(pkg, 'package.json'), 'utf8'));
  assert.equal(manifest.dependencies, undefined);

  const project = path.join(work, 'project');
  fs.mkdirSync(project);
  fs.writeFileSync(path.join(project, 'package.json'), JSON.stringify({ name: 'scratch', private: true, type: 'module' }));
  npm(['install', path.join(work, listing.filename)], project);
  for (const name of ['consumer.ts', 'wrong.ts', 'tsconfig.json', 'consumer.mjs'])
    fs.copyFileSync(path.join(here, 'consumer', name), path.join(project, name));

  assert.match(execFileSync('node', ['consumer.mjs'], { cwd: project, encoding: 'utf8' }), /^ok \d+\n$/);

  execFileSync(tsc, ['--noEmit', '-p', '.'], { cwd: project, encoding: 'utf8' });
  execFileSync(tsc, ['-p', '.'], { cwd: project, encoding: 'utf8' });
  const out = JSON.parse(execFileSync('node', ['consumer.js'], { cwd: project, encoding: 'utf8' }));
  assert.equal(out.simd, true);
  assert.equal(out.again, 'Dear Sir,\r\n\tthe parcel.\r\n');
  assert.equal(out.plain, out.again);
  assert.equal(out.streamed, out.again);
  assert.match(out.secret, /^[0-9a-f]{40,}$/);
  assert.equal(out.taken, out.secret);

  fs.writeFileSync(path.join(project, 'tsconfig.wrong.json'), JSON.stringify({ extends: './tsconfig.json', files: ['wrong.ts'] }));
  const wrong = spawnSync(tsc, ['--noEmit', '-p', 'tsconfig.wrong.json'], { cwd: project, encoding: 'utf8' });
  assert.notEqual(wrong.status, 0);
  assert.match(wrong.stdout, /wrong\.ts\(4,10\): error TS2345/);
  assert.match(wrong.stdout, /wrong\.ts\(5,17\): error TS2322/);
  assert.match(wrong.stdout, /wrong\.ts\(6,7\): error TS2322/);
});
