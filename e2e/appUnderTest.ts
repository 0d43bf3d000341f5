// One demo devapi and one app for a describe block: started before its tests, stopped after.
import { afterAll, beforeAll } from 'vitest';
import { startDevApi, type DevApi } from './lib/devapi';
import { launchHost, type HostSession } from './lib/host';
import { DEMO_PASSWORD, signIn, waitForHome } from './signInFlow';

export interface AppUnderTest {
  readonly api: DevApi;
  readonly host: HostSession;
}

export interface AppOptions {
  /** Signs this demo account in and waits for home before the first test. */
  signInAs?: string;
  /** Host arguments besides the devapi's. */
  hostArgs?: string[];
}

export function appAgainstDevApi(options: AppOptions = {}): AppUnderTest {
  let api: DevApi | undefined;
  let host: HostSession | undefined;
  beforeAll(async () => {
    api = await startDevApi();
    host = await launchHost({ args: [...api.hostArgs, ...(options.hostArgs ?? [])] });
    await host.mapWindows();
    if (options.signInAs) {
      await signIn(host, options.signInAs, DEMO_PASSWORD);
      await waitForHome(host);
    }
  });
  afterAll(async () => {
    await host?.close();
    await api?.stop();
  });
  return {
    get api() {
      if (!api) throw new Error('the devapi has not started');
      return api;
    },
    get host() {
      if (!host) throw new Error('the app has not started');
      return host;
    },
  };
}
