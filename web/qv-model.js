// Quorvine's slide 3D model viewer: draws glTF 2.0 models (GLB or JSON glTF) into the model elements of a
// slide with WebGL 1, with orbit, zoom and a slow turn. The deck carries this very file as
// viewer/qv-model.js, so a slide shows its models in the editor, in a show and in a plain browser.
// Every failure ends as a note inside its host; nothing here throws to the page.
(function () {
  'use strict';
  if (typeof window === 'undefined') return;
  if (window.__qvModelViewer) return;
  window.__qvModelViewer = true;

  var GLB_MAGIC = 0x46546C67;
  var CHUNK_JSON = 0x4E4F534A;
  var CHUNK_BIN = 0x004E4942;
  var COMPONENTS = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4, MAT2: 4, MAT3: 9, MAT4: 16 };
  var TYPES = {
    5120: { size: 1, array: Int8Array, get: 'getInt8' },
    5121: { size: 1, array: Uint8Array, get: 'getUint8' },
    5122: { size: 2, array: Int16Array, get: 'getInt16' },
    5123: { size: 2, array: Uint16Array, get: 'getUint16' },
    5125: { size: 4, array: Uint32Array, get: 'getUint32' },
    5126: { size: 4, array: Float32Array, get: 'getFloat32' },
  };
  // A file whose node graph shares children many times over could list more meshes than any slide can
  // draw; a crafted one would otherwise grow without end.
  var MAX_NODE_VISITS = 100000;
  var DEFAULT_COLOUR = [0.82, 0.84, 0.88, 1];
  var KEY = norm3([0.4, 0.7, 0.8]);
  var FILL = norm3([-0.6, 0.2, 0.5]);

  function fail(message) { throw new Error(message); }
  function isObj(v) { return v !== null && typeof v === 'object'; }
  function nonNegInt(v, dflt) {
    if (v === undefined) return dflt;
    return typeof v === 'number' && isFinite(v) && v >= 0 && Math.floor(v) === v ? v : -1;
  }

  function asBytes(data) {
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    if (Object.prototype.toString.call(data) === '[object ArrayBuffer]') return new Uint8Array(data);
    fail('not a GLB file');
  }

  function utf8(bytes) { return new TextDecoder('utf-8').decode(bytes); }

  // ---- reading ----

  function parseGLB(data) {
    var bytes = asBytes(data);
    if (bytes.length < 12) fail('not a GLB file');
    var view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (view.getUint32(0, true) !== GLB_MAGIC) fail('not a GLB file');
    var version = view.getUint32(4, true);
    if (version !== 2) fail('unsupported GLB version ' + version);
    var limit = Math.min(view.getUint32(8, true), bytes.length);
    var json = null;
    var bin = null;
    var at = 12;
    while (at + 8 <= limit) {
      var length = view.getUint32(at, true);
      var type = view.getUint32(at + 4, true);
      var start = at + 8;
      if (length > limit - start) fail('a GLB chunk runs past the end of the file');
      var chunk = bytes.subarray(start, start + length);
      if (type === CHUNK_JSON) json = chunk;
      else if (type === CHUNK_BIN) bin = chunk;
      at = start + Math.ceil(length / 4) * 4;
    }
    if (!json) fail('GLB has no JSON chunk');
    var parsed;
    try { parsed = JSON.parse(utf8(json)); } catch (e) { fail('the JSON chunk does not read: ' + e.message); }
    if (!isObj(parsed)) fail('the JSON chunk does not read');
    return { json: parsed, bin: bin };
  }

  function decodeDataUri(uri) {
    var comma = uri.indexOf(',');
    if (comma < 0) fail('a data address without data');
    var header = uri.slice(5, comma);
    var body = uri.slice(comma + 1);
    if (/;base64/i.test(header)) {
      var text = atob(body.replace(/\s+/g, ''));
      var out = new Uint8Array(text.length);
      for (var i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
      return out;
    }
    var decoded = decodeURIComponent(body);
    var bytes = new Uint8Array(decoded.length);
    for (var j = 0; j < decoded.length; j++) bytes[j] = decoded.charCodeAt(j) & 0xFF;
    return bytes;
  }

  // Every accessor, view and element count is held to the bytes actually there: a file that claims a
  // billion vertices over a few bytes is refused instead of allocated.
  // With `view`, an accessor whose elements lie packed and aligned in the file is read in place rather
  // than copied: for values that are only read on the way into new arrays.
  function readAccessor(json, buffers, index, view) {
    var accessors = Array.isArray(json.accessors) ? json.accessors : [];
    var acc = accessors[index];
    if (!isObj(acc)) fail('accessor ' + index + ' is missing');
    var type = TYPES[acc.componentType];
    var comps = COMPONENTS[acc.type];
    if (!type || !comps) fail('unsupported accessor layout');
    var count = nonNegInt(acc.count, -1);
    if (count < 0) fail('accessor ' + index + ' has no valid count');
    var total = count * comps;
    var available = 0;
    for (var b = 0; b < buffers.length; b++) available += buffers[b] ? buffers[b].length : 0;
    if (acc.bufferView === undefined) {
      if (total > available) fail('accessor ' + index + ' is larger than the file');
      return new type.array(total);
    }
    var views = Array.isArray(json.bufferViews) ? json.bufferViews : [];
    var bv = views[acc.bufferView];
    if (!isObj(bv)) fail('accessor ' + index + ' names a missing buffer view');
    var buffer = buffers[bv.buffer];
    if (!buffer) fail('buffer view ' + acc.bufferView + ' names a missing buffer');
    var viewOffset = nonNegInt(bv.byteOffset, 0);
    var viewLength = nonNegInt(bv.byteLength, -1);
    var accOffset = nonNegInt(acc.byteOffset, 0);
    var stride = nonNegInt(bv.byteStride, 0);
    if (viewOffset < 0 || viewLength < 0 || accOffset < 0 || stride < 0) fail('accessor ' + index + ' has a bad layout');
    if (viewOffset + viewLength > buffer.length) fail('buffer view ' + acc.bufferView + ' runs past its buffer');
    var elem = type.size * comps;
    var step = stride || elem;
    var start = viewOffset + accOffset;
    if (count > 0 && (step < elem || accOffset + step * (count - 1) + elem > viewLength)) {
      fail('accessor ' + index + ' runs past its data');
    }
    if (count === 0) return new type.array(0);
    if (step === elem) {
      if (view && (buffer.byteOffset + start) % type.size === 0) return new type.array(buffer.buffer, buffer.byteOffset + start, total);
      var copy = buffer.slice(start, start + elem * count);
      return new type.array(copy.buffer, copy.byteOffset, total);
    }
    var out = new type.array(total);
    var dv = new DataView(buffer.buffer, buffer.byteOffset, buffer.byteLength);
    for (var i = 0; i < count; i++) {
      var base = start + i * step;
      for (var k = 0; k < comps; k++) out[i * comps + k] = dv[type.get](base + k * type.size, true);
    }
    return out;
  }

  // ---- matrices (column-major) ----

  function identity() { return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]; }
  function multiply(a, b) {
    var out = new Array(16);
    for (var c = 0; c < 4; c++) {
      for (var r = 0; r < 4; r++) {
        var s = 0;
        for (var k = 0; k < 4; k++) s += a[k * 4 + r] * b[c * 4 + k];
        out[c * 4 + r] = s;
      }
    }
    return out;
  }
  function numbers(v, n, dflt) {
    if (!Array.isArray(v) || v.length < n) return dflt;
    for (var i = 0; i < n; i++) if (typeof v[i] !== 'number' || !isFinite(v[i])) return dflt;
    return v.slice(0, n);
  }
  function localMatrix(node) {
    var m = numbers(node.matrix, 16, null);
    if (m) return m;
    var t = numbers(node.translation, 3, [0, 0, 0]);
    var q = numbers(node.rotation, 4, [0, 0, 0, 1]);
    var s = numbers(node.scale, 3, [1, 1, 1]);
    var x = q[0], y = q[1], z = q[2], w = q[3];
    return [
      (1 - 2 * (y * y + z * z)) * s[0], (2 * (x * y + z * w)) * s[0], (2 * (x * z - y * w)) * s[0], 0,
      (2 * (x * y - z * w)) * s[1], (1 - 2 * (x * x + z * z)) * s[1], (2 * (y * z + x * w)) * s[1], 0,
      (2 * (x * z + y * w)) * s[2], (2 * (y * z - x * w)) * s[2], (1 - 2 * (x * x + y * y)) * s[2], 0,
      t[0], t[1], t[2], 1,
    ];
  }

  function flattenNodes(json) {
    var nodes = Array.isArray(json.nodes) ? json.nodes : [];
    var scenes = Array.isArray(json.scenes) ? json.scenes : null;
    var roots;
    if (scenes) {
      var scene = scenes[json.scene === undefined ? 0 : json.scene];
      roots = scene && Array.isArray(scene.nodes) ? scene.nodes : [];
    } else {
      roots = nodes.map(function (_, i) { return i; });
    }
    var out = [];
    var visits = 0;
    // An explicit stack: a deep chain of nodes cannot exhaust the script's own.
    var onPath = new Set();
    var stack = [];
    for (var r = roots.length - 1; r >= 0; r--) stack.push({ index: roots[r], parent: identity(), leave: false });
    while (stack.length) {
      var item = stack.pop();
      if (item.leave) { onPath.delete(item.index); continue; }
      var node = nodes[item.index];
      if (!isObj(node) || onPath.has(item.index)) continue;
      if (++visits > MAX_NODE_VISITS) fail('the scene has too many nodes');
      var world = multiply(item.parent, localMatrix(node));
      if (node.mesh !== undefined) out.push({ mesh: node.mesh, matrix: world });
      onPath.add(item.index);
      stack.push({ index: item.index, leave: true });
      var children = Array.isArray(node.children) ? node.children : [];
      for (var c = children.length - 1; c >= 0; c--) stack.push({ index: children[c], parent: world, leave: false });
    }
    return out;
  }

  function norm3(v) {
    var l = Math.hypot(v[0], v[1], v[2]);
    return l > 0 ? [v[0] / l, v[1] / l, v[2] / l] : [0, 0, 0];
  }

  function computeNormals(positions, indices) {
    var n = new Float32Array(positions.length);
    var count = positions.length / 3;
    var tris = indices ? indices.length : count;
    for (var t = 0; t + 2 < tris; t += 3) {
      var a = indices ? indices[t] : t, b = indices ? indices[t + 1] : t + 1, c = indices ? indices[t + 2] : t + 2;
      if (a >= count || b >= count || c >= count) continue;
      var ux = positions[b * 3] - positions[a * 3], uy = positions[b * 3 + 1] - positions[a * 3 + 1], uz = positions[b * 3 + 2] - positions[a * 3 + 2];
      var vx = positions[c * 3] - positions[a * 3], vy = positions[c * 3 + 1] - positions[a * 3 + 1], vz = positions[c * 3 + 2] - positions[a * 3 + 2];
      var cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
      for (var k = 0; k < 3; k++) {
        var v = k === 0 ? a : k === 1 ? b : c;
        n[v * 3] += cx; n[v * 3 + 1] += cy; n[v * 3 + 2] += cz;
      }
    }
    for (var i = 0; i < n.length; i += 3) {
      var l = Math.hypot(n[i], n[i + 1], n[i + 2]);
      if (l > 0) { n[i] /= l; n[i + 1] /= l; n[i + 2] /= l; }
    }
    return n;
  }

  function normalMatrix(m) {
    var a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    var det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (det === 0 || !isFinite(det)) return [1, 0, 0, 0, 1, 0, 0, 0, 1];
    // The inverse transpose, laid out so that out[r * 3 + k] multiplies component k into row r.
    return [
      (e * i - f * h) / det, -(d * i - f * g) / det, (d * h - e * g) / det,
      -(b * i - c * h) / det, (a * i - c * g) / det, -(a * h - b * g) / det,
      (b * f - c * e) / det, -(a * f - c * d) / det, (a * e - b * d) / det,
    ];
  }

  // The per-vertex loops stand alone, small and always given the same array types, so that the engine
  // compiles them well from the first model instead of running them inside one large function. The
  // bounds are kept with conditional values, not branches: a branch per coordinate costs several times
  // the arithmetic when the coordinates come in no order.

  // A node without a transform of its own (the usual case) draws its vertices and normals as stored: they
  // are used in place and only the positions are read, for the bounds. The vertex shader gives each normal
  // its unit length, as reading them here would have.
  function isIdentity(m) {
    for (var i = 0; i < 16; i++) if (m[i] !== (i % 5 === 0 ? 1 : 0)) return false;
    return true;
  }

  // The bounds are kept with conditional values, not branches: a branch per coordinate costs several times
  // the arithmetic when the coordinates come in no order. Two vertices a step, ordered between themselves
  // first, so that each bound takes one comparison per pair.
  function widenBounds(src, from, to, min, max) {
    var x0 = min[0], y0 = min[1], z0 = min[2], x1 = max[0], y1 = max[1], z1 = max[2];
    var o = from * 3, end = to * 3;
    for (; o + 6 <= end; o += 6) {
      var ax = src[o], ay = src[(o + 1) | 0], az = src[(o + 2) | 0];
      var bx = src[(o + 3) | 0], by = src[(o + 4) | 0], bz = src[(o + 5) | 0];
      var lx = ax < bx ? ax : bx, hx = ax < bx ? bx : ax;
      var ly = ay < by ? ay : by, hy = ay < by ? by : ay;
      var lz = az < bz ? az : bz, hz = az < bz ? bz : az;
      x0 = lx < x0 ? lx : x0;
      x1 = hx > x1 ? hx : x1;
      y0 = ly < y0 ? ly : y0;
      y1 = hy > y1 ? hy : y1;
      z0 = lz < z0 ? lz : z0;
      z1 = hz > z1 ? hz : z1;
    }
    for (; o < end; o += 3) {
      var px = src[o], py = src[o + 1], pz = src[o + 2];
      x0 = px < x0 ? px : x0;
      x1 = px > x1 ? px : x1;
      y0 = py < y0 ? py : y0;
      y1 = py > y1 ? py : y1;
      z0 = pz < z0 ? pz : z0;
      z1 = pz > z1 ? pz : z1;
    }
    min[0] = x0; min[1] = y0; min[2] = z0; max[0] = x1; max[1] = y1; max[2] = z1;
  }

  function transformPositions(src, count, m, min, max) {
    var pos = new Float32Array(count * 3);
    var m0 = m[0], m1 = m[1], m2 = m[2], m4 = m[4], m5 = m[5], m6 = m[6], m8 = m[8], m9 = m[9], m10 = m[10];
    var m12 = m[12], m13 = m[13], m14 = m[14];
    for (var o = 0, end = count * 3; o < end; o += 3) {
      var px = src[o], py = src[o + 1], pz = src[o + 2];
      pos[o] = m0 * px + m4 * py + m8 * pz + m12;
      pos[o + 1] = m1 * px + m5 * py + m9 * pz + m13;
      pos[o + 2] = m2 * px + m6 * py + m10 * pz + m14;
    }
    widenBounds(pos, 0, count, min, max);
    return pos;
  }

  function largestIndex(indices) {
    return indices.length ? largestIn(indices, 0, indices.length) : -1;
  }

  function largestIn(indices, from, to) {
    // Four running maxima, so that each step's comparisons do not wait on the one before.
    var a = 0, b = 0, c = 0, d = 0, q = from;
    for (; q + 4 <= to; q += 4) {
      var i0 = indices[q], i1 = indices[(q + 1) | 0], i2 = indices[(q + 2) | 0], i3 = indices[(q + 3) | 0];
      if (i0 > a) a = i0;
      if (i1 > b) b = i1;
      if (i2 > c) c = i2;
      if (i3 > d) d = i3;
    }
    for (; q < to; q++) if (indices[q] > a) a = indices[q];
    if (b > a) a = b;
    if (c > a) a = c;
    if (d > a) a = d;
    return a;
  }

  function transformNormals(ns, count, nm) {
    var normals = new Float32Array(count * 3);
    var n0 = nm[0], n1 = nm[1], n2 = nm[2], n3 = nm[3], n4 = nm[4], n5 = nm[5], n6 = nm[6], n7 = nm[7], n8 = nm[8];
    for (var o = 0, end = count * 3; o < end; o += 3) {
      var nx = ns[o], ny = ns[o + 1], nz = ns[o + 2];
      var tx = n0 * nx + n1 * ny + n2 * nz;
      var ty = n3 * nx + n4 * ny + n5 * nz;
      var tz = n6 * nx + n7 * ny + n8 * nz;
      var l = Math.sqrt(tx * tx + ty * ty + tz * tz) || 1;
      normals[o] = tx / l; normals[o + 1] = ty / l; normals[o + 2] = tz / l;
    }
    return normals;
  }

  function buildPrimitives(json, buffers) {
    var meshes = Array.isArray(json.meshes) ? json.meshes : [];
    var materials = Array.isArray(json.materials) ? json.materials : [];
    var prims = [];
    var min = [Infinity, Infinity, Infinity], max = [-Infinity, -Infinity, -Infinity];
    var entries = flattenNodes(json);
    for (var e = 0; e < entries.length; e++) {
      var mesh = meshes[entries[e].mesh];
      if (!isObj(mesh) || !Array.isArray(mesh.primitives)) continue;
      var m = entries[e].matrix;
      var nm = normalMatrix(m);
      var asStored = isIdentity(m);
      for (var p = 0; p < mesh.primitives.length; p++) {
        var prim = mesh.primitives[p];
        if (!isObj(prim) || !isObj(prim.attributes)) continue;
        if (prim.mode !== undefined && prim.mode !== 4) continue;
        if (prim.attributes.POSITION === undefined) continue;
        var src = readAccessor(json, buffers, prim.attributes.POSITION, true);
        var count = Math.floor(src.length / 3);
        // Stored positions get their bounds once the rest is known to read, in one pass with the normals.
        var pos = asStored ? (src.length === count * 3 ? src : src.subarray(0, count * 3))
          : transformPositions(src, count, m, min, max);
        var indices = null;
        if (prim.indices !== undefined) {
          var raw = readAccessor(json, buffers, prim.indices, true);
          indices = raw instanceof Uint32Array ? raw : Uint32Array.from(raw);
          if (largestIndex(indices) >= count) fail('an index points past the vertices');
        }
        var ns = null;
        if (prim.attributes.NORMAL !== undefined) {
          ns = readAccessor(json, buffers, prim.attributes.NORMAL, true);
          if (ns.length < count * 3) fail('the normals are fewer than the vertices');
        }
        if (asStored) widenBounds(pos, 0, count, min, max);
        var normals;
        if (ns) normals = asStored ? ns.subarray(0, count * 3) : transformNormals(ns, count, nm);
        else normals = computeNormals(pos, indices);
        var colours = null;
        if (prim.attributes.COLOR_0 !== undefined) {
          var acc = json.accessors[prim.attributes.COLOR_0];
          var cs = readAccessor(json, buffers, prim.attributes.COLOR_0);
          var per = COMPONENTS[acc.type] || 3;
          var scale = acc.componentType === 5121 ? 1 / 255 : acc.componentType === 5123 ? 1 / 65535 : 1;
          if (cs.length >= count * per && per >= 3) {
            colours = new Float32Array(count * 3);
            for (var cv = 0; cv < count; cv++) for (var ck = 0; ck < 3; ck++) colours[cv * 3 + ck] = cs[cv * per + ck] * scale;
          }
        }
        var material = materials[prim.material];
        var base = DEFAULT_COLOUR;
        if (isObj(material) && isObj(material.pbrMetallicRoughness)) {
          base = numbers(material.pbrMetallicRoughness.baseColorFactor, 4, DEFAULT_COLOUR);
        }
        prims.push({
          positions: pos, normals: normals, colours: colours, indices: indices, count: count,
          colour: base, doubleSided: !!(isObj(material) && material.doubleSided === true),
        });
      }
    }
    if (!prims.length) fail('the model has no drawable geometry');
    return { prims: prims, bounds: { min: min, max: max } };
  }

  // ---- loading ----

  function lookupSidecar(address) {
    var map = window.__qvModels;
    if (!isObj(map)) return null;
    if (typeof map[address] === 'string') return map[address];
    // Sidecars are keyed by member name: "./models/x.glb" is "models/x.glb".
    var plain = address.replace(/^(\.\/)+/, '');
    return typeof map[plain] === 'string' ? map[plain] : null;
  }

  function fetchBytes(address, failedResponse) {
    var offDisk = location.protocol === 'file:';
    return fetch(address).then(function (res) {
      if (!res.ok) fail(failedResponse);
      return res.arrayBuffer();
    }, function (e) {
      if (offDisk) {
        fail('a browser will not read a local file from a page opened off disk. '
          + 'Serve the folder over http, or open the deck in Quorvine');
      }
      throw e;
    }).then(function (buf) { return new Uint8Array(buf); });
  }

  function loadModelBytes(address) {
    var sidecar = lookupSidecar(address);
    if (sidecar) return Promise.resolve(decodeDataUri(sidecar));
    if (/^data:/i.test(address)) return Promise.resolve(decodeDataUri(address));
    return fetchBytes(address, 'could not read the model file');
  }

  function loadBuffers(json, bin, address) {
    var list = Array.isArray(json.buffers) ? json.buffers : [];
    var isData = /^data:/i.test(address);
    return Promise.all(list.map(function (buf, i) {
      if (!isObj(buf) || buf.uri === undefined) {
        if (!bin) fail('buffer ' + i + ' has no data');
        return bin;
      }
      var uri = String(buf.uri);
      if (/^data:/i.test(uri)) return decodeDataUri(uri);
      if (isData) fail('external buffer ' + uri + ' cannot be resolved here');
      var target;
      try { target = new URL(uri, new URL(address, location.href)).href; } catch (e) { fail('could not read ' + uri); }
      return fetchBytes(target, 'could not read ' + uri);
    }));
  }

  function loadModel(address) {
    return loadModelBytes(address).then(function (bytes) {
      var parsed;
      var magic = bytes.length >= 4 ? (bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24)) >>> 0 : 0;
      if (magic === GLB_MAGIC) {
        parsed = parseGLB(bytes);
      } else {
        var json;
        try { json = JSON.parse(utf8(bytes)); } catch (e) { fail('the file is neither GLB nor glTF'); }
        if (!isObj(json)) fail('the file is neither GLB nor glTF');
        parsed = { json: json, bin: null };
      }
      return loadBuffers(parsed.json, parsed.bin, address).then(function (buffers) {
        return buildPrimitives(parsed.json, buffers);
      });
    });
  }

  // ---- drawing ----

  var VERTEX = [
    'attribute vec3 aPos; attribute vec3 aNormal; attribute vec3 aColour;',
    'uniform mat4 uView; uniform mat4 uProj;',
    'varying vec3 vNormal; varying vec3 vColour;',
    // Stored normals are drawn as the file has them and made unit length here, per vertex, as reading them
    // would have done; a zero normal stays zero.
    'void main() { float l = dot(aNormal, aNormal); vec3 n = l > 0.0 ? aNormal * inversesqrt(l) : aNormal;',
    '  vNormal = (uView * vec4(n, 0.0)).xyz; vColour = aColour; gl_Position = uProj * uView * vec4(aPos, 1.0); }',
  ].join('\n');
  var FRAGMENT = [
    'precision mediump float;',
    'varying vec3 vNormal; varying vec3 vColour;',
    'uniform vec4 uBase; uniform vec3 uKey; uniform vec3 uFill;',
    'void main() {',
    '  vec3 n = normalize(vNormal); if (!gl_FrontFacing) n = -n;',
    '  float lit = 0.32 + 0.62 * max(dot(n, uKey), 0.0) + 0.18 * max(dot(n, uFill), 0.0);',
    '  float rim = pow(1.0 - max(n.z, 0.0), 3.0) * 0.18;',
    '  gl_FragColor = vec4(uBase.rgb * vColour * lit + rim, uBase.a);',
    '}',
  ].join('\n');

  function compile(gl, type, source) {
    var shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) fail(gl.getShaderInfoLog(shader) || 'shader failed to compile');
    return shader;
  }

  function createScene(canvas, model) {
    var opts = { antialias: true, alpha: true, preserveDrawingBuffer: true };
    var gl = canvas.getContext('webgl', opts) || canvas.getContext('experimental-webgl', { preserveDrawingBuffer: true });
    if (!gl) fail('WebGL is unavailable');
    var program = gl.createProgram();
    gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, VERTEX));
    gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, FRAGMENT));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) fail(gl.getProgramInfoLog(program) || 'program failed to link');
    var uint = !!gl.getExtension('OES_element_index_uint');
    var draws = model.prims.map(function (p) {
      var d = { prim: p, count: p.count, indexType: 0, indexCount: 0 };
      d.pos = upload(gl, gl.ARRAY_BUFFER, p.positions);
      d.normal = upload(gl, gl.ARRAY_BUFFER, p.normals);
      d.colour = p.colours ? upload(gl, gl.ARRAY_BUFFER, p.colours) : null;
      if (p.indices) {
        if (uint) { d.index = upload(gl, gl.ELEMENT_ARRAY_BUFFER, p.indices); d.indexType = gl.UNSIGNED_INT; }
        else if (p.count <= 65535) { d.index = upload(gl, gl.ELEMENT_ARRAY_BUFFER, Uint16Array.from(p.indices)); d.indexType = gl.UNSIGNED_SHORT; }
        if (d.index) d.indexCount = p.indices.length;
      }
      return d;
    });
    return {
      gl: gl, program: program, draws: draws,
      aPos: gl.getAttribLocation(program, 'aPos'), aNormal: gl.getAttribLocation(program, 'aNormal'),
      aColour: gl.getAttribLocation(program, 'aColour'),
      uView: gl.getUniformLocation(program, 'uView'), uProj: gl.getUniformLocation(program, 'uProj'),
      uBase: gl.getUniformLocation(program, 'uBase'), uKey: gl.getUniformLocation(program, 'uKey'),
      uFill: gl.getUniformLocation(program, 'uFill'),
    };
  }

  function upload(gl, target, data) {
    var b = gl.createBuffer();
    gl.bindBuffer(target, b);
    gl.bufferData(target, data, gl.STATIC_DRAW);
    return b;
  }

  function lookAt(eye, centre) {
    var f = norm3([centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]]);
    var s = norm3([f[1] * 0 - f[2] * 1, f[2] * 0 - f[0] * 0, f[0] * 1 - f[1] * 0]);
    if (s[0] === 0 && s[1] === 0 && s[2] === 0) s = [1, 0, 0];
    var u = [s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]];
    return [
      s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0,
      -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]), -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]),
      f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2], 1,
    ];
  }

  function perspective(fovy, aspect, near, far) {
    var f = 1 / Math.tan(fovy / 2);
    var nf = 1 / (near - far);
    return [f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + near) * nf, -1, 0, 0, 2 * far * near * nf, 0];
  }

  function drawScene(scene, model, camera, canvas) {
    var gl = scene.gl;
    var b = model.bounds;
    var centre = [(b.min[0] + b.max[0]) / 2, (b.min[1] + b.max[1]) / 2, (b.min[2] + b.max[2]) / 2];
    var radius = Math.max(Math.hypot(b.max[0] - b.min[0], b.max[1] - b.min[1], b.max[2] - b.min[2]) / 2, 0.0001);
    var distance = radius * camera.zoom * 3;
    var cp = Math.cos(camera.pitch);
    var eye = [centre[0] + distance * cp * Math.sin(camera.yaw), centre[1] + distance * Math.sin(camera.pitch),
      centre[2] + distance * cp * Math.cos(camera.yaw)];
    var aspect = canvas.width / Math.max(canvas.height, 1);
    var near = Math.max(distance - 4 * radius, 0.01 * radius);
    var proj = perspective(35 * Math.PI / 180, aspect, near, distance + 6 * radius);
    gl.viewport(0, 0, canvas.width, canvas.height);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    gl.enable(gl.DEPTH_TEST);
    gl.useProgram(scene.program);
    gl.uniformMatrix4fv(scene.uView, false, new Float32Array(lookAt(eye, centre)));
    gl.uniformMatrix4fv(scene.uProj, false, new Float32Array(proj));
    gl.uniform3fv(scene.uKey, KEY);
    gl.uniform3fv(scene.uFill, FILL);
    gl.frontFace(gl.CCW);
    for (var i = 0; i < scene.draws.length; i++) {
      var d = scene.draws[i];
      if (d.prim.doubleSided) gl.disable(gl.CULL_FACE);
      else { gl.enable(gl.CULL_FACE); gl.cullFace(gl.BACK); }
      gl.uniform4fv(scene.uBase, d.prim.colour);
      bindAttr(gl, d.pos, scene.aPos);
      bindAttr(gl, d.normal, scene.aNormal);
      if (scene.aColour >= 0) {
        if (d.colour) bindAttr(gl, d.colour, scene.aColour);
        else { gl.disableVertexAttribArray(scene.aColour); gl.vertexAttrib3f(scene.aColour, 1, 1, 1); }
      }
      if (d.indexType) {
        gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, d.index);
        gl.drawElements(gl.TRIANGLES, d.indexCount, d.indexType, 0);
      } else {
        gl.drawArrays(gl.TRIANGLES, 0, d.count);
      }
    }
  }

  function bindAttr(gl, buffer, loc) {
    if (loc < 0) return;
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.enableVertexAttribArray(loc);
    gl.vertexAttribPointer(loc, 3, gl.FLOAT, false, 0, 0);
  }

  // ---- hosts ----

  function note(host, kind, text) {
    var el = host.querySelector(':scope > [data-qv-model-note]');
    if (!el) {
      el = document.createElement('div');
      el.style.cssText = 'position:absolute;left:0;top:0;right:0;bottom:0;display:flex;align-items:center;'
        + 'justify-content:center;text-align:center;padding:1em;box-sizing:border-box;font:italic 1.6vmin/1.4 system-ui,'
        + 'sans-serif;opacity:0.65;pointer-events:none;';
      host.appendChild(el);
    }
    el.setAttribute('data-qv-model-note', kind);
    el.textContent = text;
  }
  function clearNote(host) {
    var el = host.querySelector(':scope > [data-qv-model-note]');
    if (el) el.remove();
  }

  function numberAttr(host, name, dflt) {
    var v = parseFloat(host.getAttribute(name));
    return isFinite(v) ? v : dflt;
  }

  // WebKitGTK keeps a handful of live contexts and drops the oldest: every slide thumbnail starts a viewer,
  // so the canvas's own model may lose its context. A restored context is filled again; one that stays
  // lost gets a fresh canvas once the model is in view. A burst of losses stops after a few tries, so two
  // viewers cannot keep taking the last context from each other.
  var RECOVERY_BURST = 4;
  var RECOVERY_QUIET_MS = 5000;
  // With more models showing than the browser keeps contexts, the viewers would take them from each other for
  // ever: after a few bursts a model stays lost, and says so, until it comes into view again.
  var RECOVERY_BURSTS = 3;
  var LOST_NOTE = 'This model could not be drawn: too many 3D models are showing at once.';
  // A frame of this name shows the slide as a small picture (the editor's thumbnails and side preview): each
  // model there is drawn once, kept as a picture and its context given back, so the slide being edited or
  // shown keeps the contexts for its own models.
  var STILL_FRAME = 'qv-model-still';

  function start(host, model) {
    var state = {
      host: host, model: model, canvas: host.querySelector('canvas'), scene: null, frame: 0, dragging: false,
      camera: {
        yaw: numberAttr(host, 'data-qv-model-yaw', 0.6), pitch: numberAttr(host, 'data-qv-model-pitch', 0.35),
        zoom: numberAttr(host, 'data-qv-model-zoom', 1),
      },
      autorotate: host.getAttribute('data-qv-model-autorotate') === '1',
      lost: false, inView: true, recoveries: 0, bursts: 0, lastLoss: 0, retry: 0,
      still: window.name === STILL_FRAME, frozen: false,
    };
    if (!attachCanvas(state)) return;
    clearNote(host);
    if (drawNow(state)) return;
    if (typeof IntersectionObserver === 'function') {
      new IntersectionObserver(function (entries) {
        var visible = entries[entries.length - 1].isIntersecting;
        var entered = visible && !state.inView;
        state.inView = visible;
        if (entered) { state.recoveries = 0; state.bursts = 0; state.lastLoss = 0; }
        if (visible && state.lost && !state.frozen) recover(state);
      }).observe(host);
    }
    if (typeof ResizeObserver === 'function') new ResizeObserver(function () { request(state); }).observe(host);
    else window.addEventListener('resize', function () { request(state); });
    if (state.autorotate) loop(state);
    else request(state);
  }

  function attachCanvas(state) {
    var canvas = state.canvas;
    try {
      state.scene = createScene(canvas, state.model);
    } catch (e) {
      note(state.host, 'error', '3D is unavailable here: ' + (e && e.message ? e.message : String(e)));
      return false;
    }
    state.lost = false;
    canvas.style.touchAction = 'none';
    canvas.style.cursor = 'grab';
    canvas.addEventListener('webglcontextlost', function (e) {
      if (canvas !== state.canvas || state.frozen) return;
      e.preventDefault();
      state.lost = true;
      state.scene = null;
      var now = Date.now();
      if (now - state.lastLoss > RECOVERY_QUIET_MS) newBurst(state);
      state.lastLoss = now;
      // Out of view it is drawn again on the way back; till then it says why it is empty.
      if (!state.inView) note(state.host, 'error', LOST_NOTE);
      // Give the browser a turn to restore it before making a canvas of our own.
      setTimeout(function () { if (state.lost && state.inView) recover(state); }, 50);
    });
    canvas.addEventListener('webglcontextrestored', function () {
      if (canvas !== state.canvas || state.frozen) return;
      try { state.scene = createScene(canvas, state.model); state.lost = false; clearNote(state.host); request(state); } catch (e) { /* drawn anew in view */ }
    });
    wireInput(state, canvas);
    return true;
  }

  function newBurst(state) {
    state.recoveries = 0;
    state.bursts++;
  }

  function recover(state) {
    if (!state.lost) return;
    if (state.recoveries >= RECOVERY_BURST || state.bursts > RECOVERY_BURSTS) {
      note(state.host, 'error', LOST_NOTE);
      // Tried enough for now: once things are quiet, a model still in view and still lost gets another go.
      if (!state.retry && state.bursts < RECOVERY_BURSTS) {
        state.retry = setTimeout(function () {
          state.retry = 0;
          newBurst(state);
          if (state.lost && state.inView) recover(state);
        }, RECOVERY_QUIET_MS);
      }
      return;
    }
    state.recoveries++;
    var old = state.canvas;
    var fresh = old.cloneNode(false);
    if (old.parentNode) old.parentNode.replaceChild(fresh, old);
    state.canvas = fresh;
    if (attachCanvas(state)) {
      clearNote(state.host);
      if (!drawNow(state)) request(state);
    }
  }

  // A still frame draws in the task that made its context, so no other viewer can take the context before the
  // picture is kept: with more models showing than the browser keeps contexts, waiting a frame lost it every time.
  function drawNow(state) {
    if (!state.still || !state.host.clientWidth || !state.host.clientHeight) return false;
    draw(state);
    return state.frozen;
  }

  function wireInput(state, canvas) {
    var last = null;
    canvas.addEventListener('pointerdown', function (e) {
      state.dragging = true;
      last = { x: e.clientX, y: e.clientY };
      canvas.style.cursor = 'grabbing';
      try { canvas.setPointerCapture(e.pointerId); } catch (err) { /* not capturable */ }
    });
    canvas.addEventListener('pointermove', function (e) {
      if (!state.dragging || !last) return;
      state.camera.yaw -= (e.clientX - last.x) * 0.01;
      state.camera.pitch = Math.max(-1.5, Math.min(1.5, state.camera.pitch + (e.clientY - last.y) * 0.01));
      last = { x: e.clientX, y: e.clientY };
      request(state);
    });
    function end(e) {
      if (!state.dragging) return;
      state.dragging = false;
      last = null;
      canvas.style.cursor = 'grab';
      try { canvas.releasePointerCapture(e.pointerId); } catch (err) { /* already released */ }
    }
    canvas.addEventListener('pointerup', end);
    canvas.addEventListener('pointercancel', end);
    canvas.addEventListener('wheel', function (e) {
      e.preventDefault();
      state.camera.zoom = Math.max(0.3, Math.min(4, state.camera.zoom * (e.deltaY > 0 ? 1.1 : 0.9)));
      request(state);
    }, { passive: false });
  }

  function fitCanvas(state) {
    var ratio = Math.min(window.devicePixelRatio || 1, 2);
    var w = Math.max(1, Math.round(state.host.clientWidth * ratio));
    var h = Math.max(1, Math.round(state.host.clientHeight * ratio));
    if (state.canvas.width !== w) state.canvas.width = w;
    if (state.canvas.height !== h) state.canvas.height = h;
  }

  function draw(state) {
    if (!state.scene || state.lost) return;
    try {
      fitCanvas(state);
      drawScene(state.scene, state.model, state.camera, state.canvas);
    } catch (e) {
      note(state.host, 'error', 'Model could not be shown: ' + (e && e.message ? e.message : String(e)));
      return;
    }
    if (state.still) freeze(state);
  }

  // The frame just drawn, as a picture in the canvas's place; the context goes back to the browser.
  function freeze(state) {
    var url;
    try { url = state.canvas.toDataURL('image/png'); } catch (e) { return; }
    var img = document.createElement('img');
    img.src = url;
    img.alt = '';
    img.setAttribute('data-qv-model-capture', '1');
    img.style.cssText = 'width:100%;height:100%;display:block;object-fit:contain;';
    var gl = state.scene.gl;
    state.frozen = true;
    state.scene = null;
    if (state.canvas.parentNode) state.canvas.parentNode.replaceChild(img, state.canvas);
    var lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
  }

  function request(state) {
    if (state.frame || state.autorotate) return;
    state.frame = requestAnimationFrame(function () { state.frame = 0; draw(state); });
  }

  function loop(state) {
    requestAnimationFrame(function tick() {
      if (!state.dragging) state.camera.yaw += 0.005;
      draw(state);
      if (!state.frozen) requestAnimationFrame(tick);
    });
  }

  function mount(host) {
    try {
      if (!host || host.dataset.qvModelMounted === '1') return Promise.resolve();
      host.dataset.qvModelMounted = '1';
      if (getComputedStyle(host).position === 'static') host.style.position = 'relative';
      var error = host.getAttribute('data-qv-model-error');
      if (error !== null) { note(host, 'error', error); return Promise.resolve(); }
      var address = host.getAttribute('data-qv-model');
      if (address === null) return Promise.resolve();
      if (!host.querySelector('canvas')) { note(host, 'error', 'This model has no canvas to draw into'); return Promise.resolve(); }
      note(host, 'info', 'Loading model...');
      return loadModel(address).then(function (model) { start(host, model); }, function (e) {
        note(host, 'error', 'Model could not be shown: ' + (e && e.message ? e.message : String(e)));
      }).catch(function () { /* a note is all a failure leaves */ });
    } catch (e) {
      try { note(host, 'error', 'Model could not be shown: ' + (e && e.message ? e.message : String(e))); } catch (err) { /* gone */ }
      return Promise.resolve();
    }
  }

  function mountAll(root) {
    var hosts = (root || document).querySelectorAll('[data-qv-model], [data-qv-model-error]');
    for (var i = 0; i < hosts.length; i++) mount(hosts[i]);
  }

  window.QvModel = {
    parseGLB: parseGLB, readAccessor: readAccessor, buildPrimitives: buildPrimitives, flattenNodes: flattenNodes,
    computeNormals: computeNormals, mount: mount,
  };

  if (typeof document === 'undefined' || typeof MutationObserver !== 'function') return;
  function begin() {
    mountAll(document);
    new MutationObserver(function (records) {
      for (var i = 0; i < records.length; i++) {
        var added = records[i].addedNodes;
        for (var j = 0; j < added.length; j++) {
          var n = added[j];
          if (n.nodeType !== 1) continue;
          if (n.hasAttribute('data-qv-model') || n.hasAttribute('data-qv-model-error')) mount(n);
          mountAll(n);
        }
      }
    }).observe(document.documentElement, { childList: true, subtree: true });
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', begin);
  else begin();
})();
