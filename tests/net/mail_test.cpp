// Placeholder until the SMTP tests land.
