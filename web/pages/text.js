// How the page writes what it quotes and counts, and reads whole numbers.

// A value as the page quotes it back: at most 40 characters of it.
export const quote = (text) => `"${text.length > 40 ? text.slice(0, 40) + '…' : text}"`;
// A number as a person reads it: 100,000 and 0.015625, and one too small for
// six decimals as JavaScript writes it (1e-46).
export const number = (n) => n > 0 && n < 1e-6 ? String(n) : n.toLocaleString('en-US', {maximumFractionDigits: 6});
// Whole numbers as a person writes them: digits only.
export const whole = (text, digits = 9) => new RegExp(`^[0-9]{1,${digits}}$`).test(text);
