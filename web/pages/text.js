// How the page writes what it quotes, counts and times, and reads the
// numbers a person writes.

// A value as the page quotes it back: at most 40 characters of it.
export const quote = (text) => `"${text.length > 40 ? text.slice(0, 40) + '…' : text}"`;
// A number as a person reads it: 100,000 and 0.015625, and one too small for
// six decimals as JavaScript writes it (1e-46).
export const number = (n) => n > 0 && n < 1e-6 ? String(n) : n.toLocaleString('en-US', {maximumFractionDigits: 6});
// Whole numbers as a person writes them: digits only.
export const whole = (text, digits = 9) => new RegExp(`^[0-9]{1,${digits}}$`).test(text);
// A coordinate as the addresses and the page's fields take it: a whole
// number of at most seven digits, with at most three more after a decimal
// point, and a minus sign where `signed`.
export const coordinate = (text, signed = false) =>
  new RegExp(`^${signed ? '-?' : ''}[0-9]{1,7}(\\.[0-9]{1,3})?$`).test(text);

// A length of time as a person says it: "0.4 s", "12 s", "1 min 46 s",
// "2 h 56 min".
export function duration(seconds) {
  if (seconds < 9.95)
    return `${seconds.toFixed(1)} s`;
  const s = Math.round(seconds);
  if (s < 60)
    return `${s} s`;
  if (s < 3600)
    return `${Math.floor(s / 60)} min${s % 60 ? ` ${s % 60} s` : ''}`;
  const m = Math.round(s / 60);
  return `${Math.floor(m / 60)} h${m % 60 ? ` ${m % 60} min` : ''}`;
}
