// The File page's rules for the recent list, under a fixed time zone with daylight saving: which day an
// entry is filed under (by calendar day), the time phrase, matching and naming.
'use strict';
process.env.TZ = 'Europe/Berlin';
const test = require('node:test');
const assert = require('node:assert');
const { loadScripts } = require('./load');

const { Backstage } = loadScripts(['backstage.js']);
const at = (text) => new Date(text).getTime();

test('filing by calendar day in local time', () => {
  const rows = [
    // [now, entry time, bucket]
    ['2024-06-12T01:00:00+02:00', '2024-06-11T23:00:00+02:00', 'Yesterday'],
    ['2024-06-12T01:00:00+02:00', '2024-06-12T00:00:00+02:00', 'Today'],
    ['2024-06-12T01:00:00+02:00', '2024-06-13T09:00:00+02:00', 'Today'],
    ['2024-06-12T01:00:00+02:00', 'not a time', 'Older'],
    ['2024-06-12T01:00:00+02:00', '', 'Older'],
    // Exactly six and thirty days before local midnight, and a moment before that.
    ['2024-06-12T15:00:00+02:00', '2024-06-06T00:00:00+02:00', 'Earlier this week'],
    ['2024-06-12T15:00:00+02:00', '2024-06-05T23:59:59+02:00', 'Earlier this month'],
    ['2024-06-12T15:00:00+02:00', '2024-05-13T00:00:00+02:00', 'Earlier this month'],
    ['2024-06-12T15:00:00+02:00', '2024-05-12T23:59:59.999+02:00', 'Older'],
    // The clocks went forward on 31 March: 23.30 on the 30th is two calendar days back, not yesterday.
    ['2024-04-01T12:00:00+02:00', '2024-03-30T23:30:00+01:00', 'Earlier this week'],
    ['2024-04-01T12:00:00+02:00', '2024-03-31T00:30:00+01:00', 'Yesterday'],
    // They went back on 27 October, a 25-hour day: its first half hour is still yesterday.
    ['2024-10-28T12:00:00+01:00', '2024-10-27T00:30:00+02:00', 'Yesterday'],
    ['2024-10-28T12:00:00+01:00', '2024-10-26T23:59:00+02:00', 'Earlier this week'],
    // The back end's own form: nine fractional digits and +00:00.
    ['2024-06-12T12:00:00+02:00', '2024-06-12T08:00:00.123456789+00:00', 'Today'],
  ];
  for (const [now, time, bucket] of rows) assert.strictEqual(Backstage.bucketOf(time, at(now)), bucket, `${time} seen at ${now}`);
  assert.deepStrictEqual([...Backstage.BUCKETS], ['Today', 'Yesterday', 'Earlier this week', 'Earlier this month', 'Older']);
});

test('the time phrase', () => {
  const now = at('2024-06-12T01:00:00+02:00');
  const back = (ms) => new Date(now - ms).toISOString();
  const M = 60000;
  const H = 60 * M;
  const D = 24 * H;
  const rows = [
    ['2024-06-11T23:00:00+02:00', '2h ago'],
    ['2024-06-13T00:00:00+02:00', 'Just now'],
    [back(59 * 1000), 'Just now'],
    [back(59 * M), '59m ago'],
    [back(60 * M), '1h ago'],
    [back(24 * H), '1d ago'],
    [back(6 * D + 23 * H), '6d ago'],
    [back(7 * D), new Date(now - 7 * D).toLocaleDateString()],
    ['yesterday', ''],
    ['2024-06-11T22:00:00.5Z', '59m ago'],
  ];
  for (const [time, phrase] of rows) assert.strictEqual(Backstage.relativeTime(time, now), phrase, time);
});

test('matching and naming', () => {
  const talk = { path: '/home/ann/Decks/Quarterly Review.qvnx', title: 'Sales review', last_opened: '' };
  const rows = [['', true], ['   ', true], ['SALES', true], ['  quarterly ', true], ['ann/decks', true], ['zz', false]];
  for (const [term, hit] of rows) assert.strictEqual(Backstage.matches(talk, term), hit, JSON.stringify(term));

  const names = [
    [{ path: '/a/b/Talk.qvnx', title: 'My talk' }, 'My talk'],
    [{ path: '/a/b/Talk.qvnx', title: '' }, 'Talk.qvnx'],
    [{ path: '/a/b/deck-folder/', title: '' }, 'deck-folder'],
    [{ path: 'C:\\Decks\\Plan.qvlg', title: '' }, 'Plan.qvlg'],
    [{ path: '///', title: '' }, '///'],
  ];
  for (const [entry, name] of names) assert.strictEqual(Backstage.nameOf(entry), name, entry.path);
  assert.deepStrictEqual([...Backstage.SECTIONS], ['start', 'new', 'open', 'save', 'export', 'join', 'account', 'about']);
});
