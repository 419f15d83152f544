// A throw-away remoteStorage server for the sync tests: one user with a pre-issued token,
// serving https on 127.0.0.1 with the certificate the test hands in.
// Usage: node rs_server.js <storage folder> <cert.pem> <key.pem>
// Prints one line of JSON {"port", "user", "password", "token"} once it listens; stops when
// stdin closes.
'use strict';
const fs = require('fs');
const https = require('https');
const Armadietto = require('armadietto');
const { configureLogger } = require('armadietto/lib/logger');

async function main () {
  const [folder, cert, key] = process.argv.slice(2);
  const user = 'velpra';
  const store = new Armadietto.FileTree({ path: folder });
  const password = 'test-password-1';
  await store.createUser({ username: user, email: 'velpra@127.0.0.1', password });
  const token = await store.authorize('http://127.0.0.1', user, { cubari: ['r', 'w'], velpra: ['r', 'w'] });
  // Errors only, into the throw-away folder.
  configureLogger({ log_dir: folder, stdout: [], log_files: ['error'] });
  // The bare handler, served by our own https server so that the system picks the port.
  const handle = new Armadietto({
    bare: true, store, http: { host: '127.0.0.1' }, https: { force: true }, allow: { signup: false }
  });
  const server = https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }, handle);
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  const port = server.address().port;
  process.stdout.write(JSON.stringify({ port, user, password, token }) + '\n');
  process.stdin.on('end', () => process.exit(0));
  process.stdin.resume();
}

main().catch(error => {
  process.stderr.write(String(error && error.stack ? error.stack : error) + '\n');
  process.exit(1);
});
