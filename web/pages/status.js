// What the page says: the status beside the window (what is going on), and
// one message at a time under the bar (what went wrong, or what to do).
const status = document.getElementById('status');
const message = document.getElementById('message');

export const say = (text) => { status.textContent = text; };

// `about` names what the message is about, so that doing that thing right
// takes it away again.
let messageAbout = null;
export function warn(text, about) {
  message.textContent = text;
  message.hidden = false;
  messageAbout = about;
}
export function unwarn(about) {
  if (messageAbout === about) {
    message.hidden = true;
    message.textContent = '';
  }
}
