// A page opened from a file: a browser runs its program only from a web
// server, and loads none of the page's modules from a file, so this plain
// script says how to serve the page, and the controls stay disabled.
'use strict';

if (location.protocol === 'file:') {
  const program = document.body.dataset.program;
  window.curves = {ready: false, exitStatus: null, idle: () => new Promise(() => {})};
  const message = document.getElementById('message');
  message.textContent = 'This page is a file: a browser runs its program only from a web server. Run "make web" ' +
                        'in the source tree and open the address it prints, or serve the folder build/web with ' +
                        'any static web server over https or on localhost.';
  message.hidden = false;
  document.getElementById('status').textContent = `${program} does not run from a file.`;
}
