// A static file server on 127.0.0.1 for the page's test and benchmark:
// `folders` maps URL prefixes ('/', '/expected/') to folders; a request
// that `refuse(path)` names gets 404, and one that `drop(path)` names has its
// connection closed unanswered, as by a server out of reach.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
                '.wasm': 'application/wasm', '.svg': 'image/svg+xml', '.png': 'image/png' };

export async function serveFolders(folders, refuse = () => false, drop = () => false) {
  const prefixes = Object.keys(folders).sort((a, b) => b.length - a.length);
  const server = http.createServer((request, response) => {
    let name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const prefix = prefixes.find((p) => name.startsWith(p));
    const notFound = () => {
      response.writeHead(404);
      response.end('not found');
    };
    if (drop(name)) return request.socket.destroy();
    if (!prefix || refuse(name)) return notFound();
    name = name.slice(prefix.length);
    if (name === '' || name.endsWith('/')) name += 'index.html';
    const file = path.join(folders[prefix], path.normalize('/' + name));
    fs.readFile(file, (error, data) => {
      if (error) return notFound();
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      response.end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, address: `http://127.0.0.1:${server.address().port}` };
}
