// A page opened from a file: a browser runs the programs only from a web
// server, and loads none of the pages' modules from a file, so this plain
// script says how to serve the pages, and a program's controls stay
// disabled.
'use strict';

if (location.protocol === 'file:') {
  const program = document.body.dataset.program;
  const message = document.getElementById('message');
  message.textContent = `This page is a file: a browser runs ${program ? 'its program' : 'the programs'} only from a ` +
                        'web server. Run "make web" in the source tree and open the address it prints, or serve ' +
                        'the folder build/web with any static web server over https or on localhost.';
  message.hidden = false;
  if (program) {
    window.curves = {ready: false, exitStatus: null, idle: () => new Promise(() => {})};
    document.getElementById('status').textContent = `${program} does not run from a file.`;
  }
}
