// Reads and writes Cubari series documents with the reference remoteStorage client library, as
// another Cubari reader would. Usage:
//   node rs_client.js <user address> <token> put <name> <record JSON>   (storeObject, type "series")
//   node rs_client.js <user address> <token> get <name>                 (prints the document)
// The user address may carry a port ("user@127.0.0.1:8443"); NODE_EXTRA_CA_CERTS names the CA.
'use strict';
// The library reads answers through FileReader wherever Blob exists; node has Blob but no
// FileReader, so it is sent down its Buffer path instead.
delete globalThis.Blob;
const RemoteStorage = require('remotestoragejs');

async function main () {
  const [address, token, command, name, body] = process.argv.slice(2);
  const rs = new RemoteStorage({ cache: false, logging: false });
  rs.access.claim('cubari', 'rw');
  const connected = new Promise((resolve, reject) => {
    rs.on('connected', resolve);
    rs.on('error', reject);
  });
  rs.connect(address, token);
  await connected;
  const client = rs.scope('/cubari/series/');
  client.declareType('series', { type: 'object', required: ['slug', 'source'] });
  if (command === 'put') {
    await client.storeObject('series', name, JSON.parse(body));
  } else if (command === 'get') {
    const document = await client.getObject(name, false);
    process.stdout.write(JSON.stringify(document) + '\n');
  } else {
    throw new Error('unknown command ' + command);
  }
}

main().then(() => process.exit(0), error => {
  const text = error && error.stack ? error.message + '\n' + error.stack : error;
  process.stderr.write(String(text) + '\n');
  process.exit(1);
});
