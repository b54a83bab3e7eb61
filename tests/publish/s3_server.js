// An S3-compatible store for the upload tests: node s3_server.js MODULE PORT FOLDER.
// It checks Signature 4 with the key S3RVER / S3RVER and has the bucket "cam".
const crypto = require('node:crypto');
const fsp = require('node:fs/promises');
const path = require('node:path');

const S3rver = require(process.argv[2]);
const Store = require(path.join(process.argv[2], 'lib/stores/filesystem'));

// S3 replaces an object in one step; this store writes the bytes in place
// and its metadata (the length a GET sends) after them, so a reader could
// see half of a new object, or new bytes under the old length. With the
// bytes written aside and renamed, and each key's PUT and the opening of
// its GET taking turns, it behaves as S3 does.
const turns = new Map();
function inTurn(key, work) {
  const before = turns.get(key) || Promise.resolve();
  const mine = before.then(work, work);
  turns.set(key, mine.catch(() => {}));
  return mine;
}
const putObject = Store.prototype.putObject;
Store.prototype.putObject = function (object) {
  return inTurn(`${object.bucket}/${object.key}`, () => putObject.call(this, object));
};
const getObject = Store.prototype.getObject;
Store.prototype.getObject = function (bucket, key, options) {
  return inTurn(`${bucket}/${key}`, () => getObject.call(this, bucket, key, options));
};

const writeInPlace = Store.prototype.putContent;
Store.prototype.putContent = async function (objectPath, content) {
  const aside = `${objectPath}.${crypto.randomUUID()}.part`;
  let result;
  if (Buffer.isBuffer(content)) {
    await fsp.writeFile(aside, content);
    result = [content.length, crypto.createHash('md5').update(content).digest('hex')];
  } else {
    result = await writeInPlace.call(this, aside, content);
  }
  await fsp.rename(aside, objectPath);
  return result;
};

const server = new S3rver({
  address: '127.0.0.1',
  port: Number(process.argv[3]),
  directory: process.argv[4],
  silent: true,
  configureBuckets: [{ name: 'cam', configs: [] }],
});
server.run().catch((e) => {
  console.error(e);
  process.exit(1);
});
