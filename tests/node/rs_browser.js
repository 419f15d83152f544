// What the user's browser does at the provider: opens the authorisation URL, then grants the
// access with the account's password. Prints the redirect's Location (with the token in its
// fragment). Usage: node rs_browser.js <authorisation URL> <user> <password>
// NODE_EXTRA_CA_CERTS names the test CA.
'use strict';
const https = require('https');

function request (url, options, body) {
  return new Promise((resolve, reject) => {
    const req = https.request(url, options, res => {
      let text = '';
      res.on('data', chunk => { text += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, text }));
    });
    req.on('error', reject);
    if (body) req.write(body);
    req.end();
  });
}

async function main () {
  const [authorize, user, password] = process.argv.slice(2);
  const form = await request(authorize, { method: 'GET' });
  if (form.status !== 200) throw new Error('the authorisation page answered ' + form.status);
  const url = new URL(authorize);
  const fields = new URLSearchParams(url.search);
  fields.set('username', user);
  fields.set('password', password);
  fields.set('allow', 'Allow');
  const body = fields.toString();
  const granted = await request(new URL('/oauth', url), {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', 'Content-Length': Buffer.byteLength(body) }
  }, body);
  if (granted.status !== 302) throw new Error('the grant answered ' + granted.status + ': ' + granted.text);
  process.stdout.write(granted.headers.location + '\n');
}

main().catch(error => {
  process.stderr.write(String(error && error.stack ? error.stack : error) + '\n');
  process.exit(1);
});
