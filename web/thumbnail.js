// In a class, the lesson page sends a small picture of its screen now and then, for the
// teacher's page. A server that is not serving a class refuses it, and the page stops.
const screen = document.getElementById('screen');
const small = document.createElement('canvas');
small.width = 160;
small.height = 100;
const EVERY_MS = 3000;

function schedule(ms) {
  setTimeout(send, ms);
}

async function send() {
  const end = document.getElementById('end');
  if (end && !end.hidden) return schedule(EVERY_MS);
  small.getContext('2d').drawImage(screen, 0, 0, small.width, small.height);
  const picture = await new Promise((done) => small.toBlob(done, 'image/png'));
  if (picture) {
    try {
      const answer = await fetch('/class/thumbnail' + location.search, {
        method: 'POST', body: picture, headers: {'Content-Type': 'image/png'},
      });
      if (answer.status === 404 || answer.status === 405) return;
    } catch (e) {
      // The next one may get through.
    }
  }
  schedule(EVERY_MS);
}

schedule(1000);
