// The ways in which a call in a room of a real SFU can fail, and their reasons.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync, writeFileSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { createServer as createTcpServer } from 'node:net';
import path from 'node:path';
import { test } from 'node:test';

import { WebSocketServer } from 'ws';

import { freePort, ownAddress } from '../../../examples/sfu/janus_server.mjs';
import { JanusAdministrator } from '../../support/janus_administrator.mjs';
import { startMonitoredServer } from '../../support/janus_monitor.mjs';
import { makeCertificate } from '../../support/certificates.mjs';
import { MediaRelay } from '../../support/media_relay.mjs';
import { remote } from '../../support/streams.mjs';
import { temporaryDirectory } from '../../support/temporary_directory.mjs';
import { waveHeader, writeToneClip } from '../../support/tone_clip.mjs';
import { startTurnServer } from '../../support/turn_server.mjs';
import { openMember, startServer } from '../../support/webrtc_room.mjs';

const address = ownAddress();
const SOURCES = { camera: 'card:1', microphone: 'tone:440' };

// The first byte of a datagram tells of which protocol it is.
const isDtls = ([first]) => first >= 20 && first <= 63;

async function listening(t, server, options) {
  if (options) server.listen(options);
  await once(server, 'listening');
  t.after(() => {
    server.close();
    server.closeAllConnections?.();
  });
  return server.address().port;
}

// The reason and the code with which `member` is refused.
async function refusal(member, uri, overrides) {
  await member.does('forget');
  const { callId, reason, code } = await member.does('join', uri, overrides);
  const events = await member.does('events');
  assert.deepEqual(
    events.filter(([name]) => name.startsWith('call')),
    [
      ['callConnectionStatus', { connected: false }],
      ['callDisconnect', { callId, reason, code }],
    ],
  );
  return { reason, code };
}

test('the server refuses invalid joins with a reason, and accepts valid ones', async (t) => {
  const server = await startServer(t, {
    rooms: { locked: { pin: 'open sesame' }, small: { publishers: 1 }, 1234: {} },
  });
  const administrator = await JanusAdministrator.connect(t, server);
  await administrator.ask({ request: 'create', room: 'listed', allowed: ['friend'] });
  const member = await openMember(t);

  for (const [what, uri, code, reason] of [
    ['an unknown room', server.uri('nowhere'), 404, 'there is no such room'],
    ['a wrong pin', server.uri('locked', { pin: 'guess' }), 401, 'the room asks for another pin'],
    ['no pin', server.uri('locked'), 401, 'the room asks for another pin'],
    [
      'a token that is not on the list',
      server.uri('listed', { token: 'stranger' }),
      403,
      'the room does not allow this token',
    ],
  ]) {
    await t.test(`refuses ${what}`, async () => {
      assert.deepEqual(await refusal(member, uri), { code, reason });
    });
  }

  for (const [what, uri] of [
    ['the right pin', server.uri('locked', { pin: 'open sesame', ...SOURCES })],
    ['a token on the list', server.uri('listed', { token: 'friend', ...SOURCES })],
    ['a name of digits', server.uri('1234', SOURCES)],
  ]) {
    await t.test(`accepts ${what}`, async () => {
      assert.deepEqual(await member.does('join', uri), { connected: true });
      await member.does('leave');
    });
  }

  await t.test('refuses a member too many', async (inner) => {
    const first = await openMember(inner);
    assert.deepEqual(await first.does('join', server.uri('small', SOURCES)), { connected: true });
    assert.deepEqual(await refusal(member, server.uri('small', SOURCES)), {
      code: 480,
      reason: 'the room is full',
    });
  });
});

test('pins and tokens appear in no log, event or reason', async (t) => {
  const server = await startServer(t, { rooms: { locked: { pin: 'open sesame' } } });
  const secrets = { pin: 'hush-hush', token: 'top-secret' };
  const member = await openMember(t);
  for (const uri of [
    server.uri('locked', secrets),
    `${server.uri('locked', secrets)}&unknown=1`,
    `${server.uri('locked', secrets)}%zz`,
  ]) {
    await refusal(member, uri);
    const told = JSON.stringify([
      await member.does('events'),
      await member.does('log'),
      member.lines,
    ]);
    assert.match(told, /callDisconnect/);
    for (const secret of Object.values(secrets)) assert.ok(!told.includes(secret), told);
  }
});

test('a join to a server that cannot be reached is refused', async (t) => {
  const uri = `janus+ws://${address}:${await freePort(address)}/?room=r`;
  const { code, reason } = await refusal(await openMember(t), uri);
  assert.equal(code, 503);
  assert.match(reason, /^the server cannot be reached: /);
});

test('a join with TLS to a server without TLS is refused', async (t) => {
  const server = await startServer(t);
  const { code, reason } = await refusal(
    await openMember(t),
    server.uri('meeting').replace('janus+ws:', 'janus+wss:'),
  );
  assert.equal(code, 503);
  assert.match(reason, /^the server cannot be reached: .*TLS/);
});

test('a join to a server that is not an SFU is refused', async (t) => {
  const web = await listening(
    t,
    createHttpServer((_, answer) => answer.end('hello')),
    {
      host: address,
      port: 0,
    },
  );
  const options = { host: address, port: 0 };
  const other = await listening(
    t,
    new WebSocketServer({ ...options, handleProtocols: () => false }),
  );
  const chattyServer = new WebSocketServer(options);
  chattyServer.on('connection', (socket) => socket.send('hello'));
  const chatty = await listening(t, chattyServer);
  const member = await openMember(t);
  for (const port of [web, other, chatty]) {
    assert.deepEqual(await refusal(member, `janus+ws://${address}:${port}/?room=r`), {
      code: 502,
      reason: 'the server is no SFU that this engine knows',
    });
  }
});

test('a join to a server that does not answer is refused', async (t) => {
  const port = await listening(t, createTcpServer(), { host: address, port: 0 });
  const member = await openMember(t);
  assert.deepEqual(await refusal(member, `janus+ws://${address}:${port}/?room=r`), {
    code: 408,
    reason: 'the server did not answer in time',
  });
});

test('a join without a path for media is refused', { concurrency: true }, async (t) => {
  const server = await startServer(t, { rooms: { meeting: {} } });
  await Promise.all([
    t.test('because its relay does not reach the server', async (inner) => {
      const { username, password, port } = await startTurnServer(inner, { deniedPeer: address });
      const relay = { username, password, address, port, fqdn: '', priority: 0, bandwidth: 0 };
      const member = await openMember(inner);
      const { code, reason } = await refusal(member, server.uri('meeting', SOURCES), {
        ...{ forceTurn: true, turnServers: [{ ...relay, protocol: 'udp' }] },
      });
      assert.equal(code, 504);
      // The engine and the server give up at about the same time.
      assert.match(reason, /^there is no way for media to the server$|gave up the media/);
    }),
    t.test('because nothing but the search for it passes', async (inner) => {
      const relay = await MediaRelay.start(inner, server);
      relay.blocks = isDtls;
      assert.deepEqual(await refusal(await openMember(inner), relay.uri('meeting', SOURCES)), {
        code: 504,
        reason: 'no way for media was found',
      });
    }),
  ]);
});

test("the server's certificate is verified, and an additional authority can be configured", async (t) => {
  const { authority, certificate, key } = makeCertificate(t, `IP:${address}`);
  const server = await startServer(t, {
    rooms: { meeting: {} },
    certificate: { cert_pem: certificate, cert_key: key },
  });
  const member = await openMember(t);
  const pipe = path.join(temporaryDirectory(t), 'pipe.pem');
  execFileSync('mkfifo', [pipe]);
  for (const useless of [{}, { authority: pipe }, { authority: '/nowhere.pem' }]) {
    assert.deepEqual(
      await refusal(member, server.secureUri('meeting', { ...SOURCES, ...useless })),
      {
        code: 495,
        reason: "the server's certificate is refused",
      },
    );
  }
  const uri = server.secureUri('meeting', { ...SOURCES, authority });
  assert.deepEqual(await member.does('join', uri), { connected: true });
});

for (const [what, room, hasNumbers] of [
  ['names', 'meeting', false],
  ['numbers', 4711, true],
]) {
  test(`a participant who is removed, or whose room is closed, gets the reason where rooms have ${what}`, async (t) => {
    const server = await startServer(t, { hasNumbers });
    const administrator = await JanusAdministrator.connect(t, server);
    await administrator.ask({ request: 'create', room, secret: 's' });
    const member = await openMember(t);

    assert.deepEqual(await member.does('join', server.uri(room, SOURCES)), { connected: true });
    const { participants } = await administrator.ask({ request: 'listparticipants', room });
    assert.equal(participants.length, 1);
    const [{ id }] = participants;
    assert.equal(typeof id, typeof room);
    await administrator.ask({ request: 'kick', room, secret: 's', id });
    const removed = await member.does('seen', 'callDisconnect', { callId: 1 });
    assert.deepEqual([removed.code, removed.reason], [410, 'the call was removed from the room']);

    assert.deepEqual(await member.does('join', server.uri(room, SOURCES)), { connected: true });
    await administrator.ask({ request: 'destroy', room, secret: 's' });
    const closed = await member.does('seen', 'callDisconnect', { callId: 2 });
    assert.deepEqual([closed.code, closed.reason], [410, 'the room was closed']);
  });
}

test('a room that has neither this name nor this number is unknown', async (t) => {
  const server = await startServer(t, { rooms: { 4711: {} }, hasNumbers: true });
  const member = await openMember(t);
  for (const room of ['meeting', '4712', '9'.repeat(30)]) {
    assert.deepEqual(await refusal(member, server.uri(room)), {
      code: 404,
      reason: 'there is no such room',
    });
  }
});

test('the call ends when the server is killed and does not come back', async (t) => {
  const server = await startServer(t, { rooms: { meeting: {} } });
  const [patient, impatient] = [await openMember(t), await openMember(t)];
  for (const member of [patient, impatient]) {
    const uri = server.uri('meeting', SOURCES);
    assert.deepEqual(await member.does('join', uri), { connected: true });
  }
  await patient.does('seen', 'streamAdded', remote(0));
  await patient.does('forget');
  await server.stop();
  await impatient.does('seen', 'noRtpMedia', { mediaType: 'audio', up: false });
  const { code: left } = await impatient.does('leave');
  assert.equal(left, 0);
  const { code, reason } = await patient.does('seen', 'callDisconnect');
  assert.equal(code, 503);
  assert.match(reason, /^the server was lost: /);
  const events = await patient.does('events');
  assert.deepEqual(
    events.map(([name]) => name).filter((name) => /^(noRtpMedia|streamRe|call)/.test(name)),
    ['noRtpMedia', 'noRtpMedia', 'streamRemoved', 'callConnectionStatus', 'callDisconnect'],
  );
});

test('a join to a server without rooms is refused', async (t) => {
  const member = await openMember(t);
  const empty = await startServer(t, { rooms: null });
  assert.deepEqual(await refusal(member, empty.uri('meeting')), {
    code: 502,
    reason: 'the server has no rooms',
  });
});

test('a join whose media the room refuses is refused', async (t) => {
  const server = await startServer(t, { rooms: { meeting: { require_e2ee: true } } });
  assert.deepEqual(await refusal(await openMember(t), server.uri('meeting', SOURCES)), {
    code: 502,
    reason: 'the server refused the join',
  });
});

test('a second call is refused and the first one goes on, until the server ends its media', async (t) => {
  const { server, monitor } = await startMonitoredServer(t, { rooms: { meeting: {} } });
  const member = await openMember(t);
  const uri = server.uri('meeting', SOURCES);
  assert.deepEqual(await member.does('join', uri, { endpointName: 'Ada' }), { connected: true });
  await member.does('forget');
  const second = await member.does('join', uri);
  assert.deepEqual([second.callId, second.code, second.reason], [2, 486, 'already in a call']);
  await monitor.hangUp('publisher', 'Ada');
  const { code, reason } = await member.does('seen', 'callDisconnect', { callId: 1 });
  assert.equal(code, 504);
  assert.match(reason, /^the server gave up the media: ./);
  const told = (await member.does('events')).filter(([name]) => name === 'callConnectionStatus');
  assert.deepEqual(told, [['callConnectionStatus', { connected: false }]]);
});

test('a clip that cannot be played is refused', async (t) => {
  const directory = temporaryDirectory(t);
  const member = await openMember(t);
  const file = (name) => path.join(directory, name);
  const voice = { rate: 8_000, channels: 1, bits: 8 };
  const MP3 = 0x55;
  mkdirSync(file('directory.y4m'));
  mkdirSync(file('directory.wav'));
  execFileSync('mkfifo', [file('pipe.wav')]);
  writeFileSync(file('empty.y4m'), '');
  writeFileSync(file('empty.wav'), '');
  writeFileSync(file('text.wav'), 'This is no sound. '.repeat(100));
  writeFileSync(file('silent.wav'), waveHeader({ ...voice, dataBytes: 0 }));
  writeFileSync(
    file('coded.wav'),
    Buffer.concat([waveHeader({ ...voice, format: MP3, dataBytes: 999 }), Buffer.alloc(999)]),
  );
  writeToneClip(file('long.wav'), { ...voice, hertz: 440, seconds: 601 });
  for (const [parameter, name, code, reason] of [
    ['camera', 'none.y4m', 404, /^the clip cannot be opened: /],
    ['camera', 'directory.y4m', 404, /^the clip is not a file$/],
    ['camera', 'empty.y4m', 415, /^the clip is not a YUV4MPEG2 file$/],
    ['microphone', 'none.wav', 404, /^the clip cannot be opened: /],
    ['microphone', 'directory.wav', 404, /^the clip is not a file$/],
    ['microphone', 'pipe.wav', 404, /^the clip is not a file$/],
    ['microphone', 'empty.wav', 415, /^the clip is no WAV file that can be played: /],
    ['microphone', 'text.wav', 415, /^the clip is no WAV file that can be played: /],
    ['microphone', 'coded.wav', 415, /^the clip is no WAV file that can be played: /],
    ['microphone', 'silent.wav', 415, /^the clip has no sound$/],
    ['microphone', 'long.wav', 415, /^the clip is longer than ten minutes$/],
  ]) {
    await t.test(name, async () => {
      const query = `room=r&${parameter}=${encodeURIComponent(file(name))}`;
      const answer = await refusal(member, `janus+ws://${address}/?${query}`);
      assert.equal(answer.code, code);
      assert.match(answer.reason, reason);
    });
  }
});

test('an invalid uri is refused', async (t) => {
  const member = await openMember(t);
  for (const [uri, reason] of [
    ['janus://host/?room=r', "the uri's scheme is neither janus+ws nor janus+wss"],
    ['janus+ws:///?room=r', "the uri's server is missing or malformed"],
    ['janus+ws://user:secret@host/?room=r', "the uri's server is missing or malformed"],
    ['janus+ws://host/', 'the uri names no room'],
    ['janus+ws://host/?room=r&colour=red', 'unknown parameter: colour'],
    ['janus+ws://host/?room=r&room=s', 'parameter given twice: room'],
    ['janus+ws://host/?room=r&camera=card:x', 'bad value: camera=card:x'],
    ['janus+ws://host/?room=r&microphone=voice.mp3', 'bad value: microphone=voice.mp3'],
    ['janus+ws://host/?room=r&pin=%zz', 'bad value: pin'],
    ['janus+ws://host/?room=r&pin=a&b', 'unknown parameter behind pin'],
  ]) {
    await member.does('forget');
    const answer = await member.does('join', uri);
    assert.deepEqual([answer.code, answer.reason], [400, reason], uri);
  }
});
