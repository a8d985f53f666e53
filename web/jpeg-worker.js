// JPEG worker: encodes the PDF export's page pictures in a thread of its own, so the page draws the next
// slide while this one is encoded. Each picture comes as a bitmap and goes back as the JPEG's bytes; it
// is drawn on white first, as the rasteriser draws transparent and JPEG has no transparency.
'use strict';

self.addEventListener('message', async (e) => {
  const m = e.data;
  if (!m || typeof m !== 'object' || typeof m.id !== 'number') return;
  const { id, bitmap, quality } = m;
  try {
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = canvas.getContext('2d');
    g.fillStyle = '#ffffff';
    g.fillRect(0, 0, canvas.width, canvas.height);
    g.drawImage(bitmap, 0, 0);
    bitmap.close();
    const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality });
    if (blob.type !== 'image/jpeg') throw new Error('this browser cannot encode JPEG here');
    const bytes = new Uint8Array(await blob.arrayBuffer());
    self.postMessage({ id, bytes }, [bytes.buffer]);
  } catch (err) {
    self.postMessage({ id, error: String((err && err.message) || err) });
  }
});
